// Variable-length data files: records of 1 to 65535 bytes, addressed by
// number from 1.
//
// Layout (a page file):
//   page 0               the parameter record below, the rest zero;
//   pages 1 .. D-1       the data area: record bytes back to back, crossing
//                        page boundaries;
//   pages D .. F-1       the record directory, 51 place entries a page;
//   pages F .. F+(E-1) div 51   the free-space table of E entries (page F
//                        alone while E is 0). Nothing lies above it.
//
// Parameter record, 284 bytes, little-endian, 32-bit fields signed (the head
// of page_file.h, then the file's own fields; values at creation in
// brackets):
//
//   offset  size  field
//   0       256   unused, zero
//   256     7     version text: length byte 6, "VER1.7" (written, never examined)
//   263     4     hint: the lowest record number not in use (1)
//   267     4     D, first page of the record directory (1)
//   271     4     F, first page of the free-space table (2)
//   275     1     file kind: 2
//   276     4     highest record number in use (0)
//   280     4     E, entries in the free-space table (0)
//
// Place entry, 10 bytes, used by both tables:
//
//   offset  size  field
//   0       4     page of the first byte (signed)
//   4       2     byte position of the first byte within that page, 1 to 512
//   6       4     length in bytes (signed)
//
// The linear position of a place is (page - 1) * 512 + byte position.
// Entry n (from 1) of a table whose first page is T lies in page T + (n - 1)
// div 51 at byte ((n - 1) mod 51) * 10; the last 2 bytes of a table page are
// unused. Directory entry n describes record n; length 0 means record n does
// not exist. Free-space entries 1..E are the gaps of the data area, sorted by
// position, never adjacent (adjacent gaps merge), unused ones zero.
//
// The file only grows: the data area by whole pages when no gap fits (gaps
// are used from the highest position down), the directory by a page when a
// record number needs it, the free-space table by a page when one fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/page_file.h"
#include "storage/record_list.h"

namespace storage {

inline constexpr std::size_t kVarHighestOffset = 276;
inline constexpr std::size_t kVarFreeCountOffset = 280;
inline constexpr std::size_t kVarParamsSize = 284;
static_assert(kVarHighestOffset == kParameterHeadSize && kVarFreeCountOffset + 4 == kVarParamsSize);

inline constexpr std::size_t kPlacePageOffset = 0;
inline constexpr std::size_t kPlaceByteOffset = 4;
inline constexpr std::size_t kPlaceLengthOffset = 6;
inline constexpr int kPlaceSize = 10;
inline constexpr int kPlacesPerPage = 51;
static_assert(kPlaceLengthOffset + 4 == kPlaceSize && kPlacesPerPage * kPlaceSize <= 512);

inline constexpr std::int32_t kMaxVarRecord = 65535;

// The fields of the parameter record (from the hint on).
struct VarFileParams {
  std::int32_t hint = 1;
  std::int32_t directory_first = 1;  // D
  std::int32_t free_first = 2;       // F
  std::uint8_t kind = kVarFileKind;
  std::int32_t highest = 0;
  std::int32_t free_count = 0;  // E
};

struct Place {
  std::int32_t page = 0;
  std::uint16_t byte = 0;
  std::int32_t length = 0;
};

// REQUIRES for both: the record holds at least kVarParamsSize bytes.
VarFileParams DecodeVarParams(std::span<const std::uint8_t> record);
// Writes the fields into the record, leaving its other bytes alone.
void EncodeVarParams(const VarFileParams& params, std::span<std::uint8_t> record);
// REQUIRES for both: kPlaceSize bytes at `bytes`.
Place DecodePlace(const std::uint8_t* bytes);
void EncodePlace(std::uint8_t* bytes, const Place& place);
inline std::int64_t LinearPosition(const Place& place) {
  return (std::int64_t{place.page} - 1) * 512 + place.byte;
}

// Where entry n (from 1) of a table lies: its page counted from the table's
// first page, and its byte in that page.
struct PlaceSlot {
  std::int64_t page = 0;
  int byte = 0;
};
constexpr PlaceSlot PlaceSlotOf(std::int64_t n) {
  return PlaceSlot{(n - 1) / kPlacesPerPage, static_cast<int>((n - 1) % kPlacesPerPage) * kPlaceSize};
}

// Creates the file empty, replacing any file of that name.
void CreateVarFile(const std::string& name);
// Stores the record under the lowest number not in use and returns it.
// REQUIRES: at most 65535 bytes (else code 207).
std::int32_t AddVarRecord(const std::string& name, std::span<const std::uint8_t> record);
// Writes the record under a number in use, replacing it; number 0 or an
// empty record does nothing. A number that names no record (only a stale
// index entry hands one out: creating it would leave the numbers below it
// missing, or a card with no keys) is reported (code 211) and nothing is
// written. Only AddVarRecord writes a new number.
void PutVarRecord(const std::string& name, std::int32_t number, std::span<const std::uint8_t> record);
// Reports (code 211, under `routine`) unless record `number` exists: for a
// caller about to change the files that name it.
void RequireVarRecord(const std::string& name, std::int32_t number, std::string_view routine);
// Copies the record to the start of the buffer and returns its length; a
// record that does not exist leaves the buffer alone and gives 0. A record
// longer than the buffer is reported (code 207).
std::size_t GetVarRecord(const std::string& name, std::int32_t number, std::span<std::uint8_t> buffer);
// Frees the record and its bytes; nothing happens when it does not exist.
void DeleteVarRecord(const std::string& name, std::int32_t number);
// The numbers of all existing records, ascending.
void ListVarRecords(const std::string& name, RecordList& list);
// The highest record number in use (0 when the file is empty).
std::int32_t LastVarRecordNumber(const std::string& name);
// The length of record n, 0 when it does not exist.
std::int32_t VarRecordLength(const std::string& name, std::int32_t number);

}  // namespace storage
