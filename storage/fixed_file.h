// Fixed-length data files: records of one size, addressed by number from 1.
//
// Layout (a page file):
//   page 0       the parameter record below, the rest zero;
//   pages 1...   the records;
//   first..last  the allocation bitmap of record numbers, always above the
//                highest record page; it moves up as the records grow.
//
// Parameter record, 286 bytes, little-endian, 32-bit fields signed (the head
// of page_file.h, then the file's own fields; values at creation in
// brackets):
//
//   offset  size  field
//   0       256   unused, zero
//   256     7     version text: length byte 6, "VER1.7" (written, never examined)
//   263     4     hint: the lowest record number not yet handed out (1)
//   267     4     first bitmap page (1)
//   271     4     last bitmap page (1)
//   275     1     file kind: 1
//   276     2     record size in bytes (unsigned)
//   278     2     below 512: records per page (512 div size); else pages per record
//   280     2     pages per record: 1 below 512, else (size - 1) div 512 + 1
//   282     4     highest record number written (0)
//
// Placement: a record below 512 bytes lies in page (n - 1) div R + 1 at byte
// ((n - 1) mod R) * size and never spans pages; a record of 512 bytes or more
// starts page (n - 1) * P + 1 and fills P pages, the end of its last page
// zero. A record is in use when 1 <= n <= highest and its bit is 1. Records
// are never deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "storage/page_file.h"
#include "storage/record_list.h"

namespace storage {

inline constexpr std::size_t kFixedRecordSizeOffset = 276;
inline constexpr std::size_t kFixedPerPageOffset = 278;
inline constexpr std::size_t kFixedPagesPerRecordOffset = 280;
inline constexpr std::size_t kFixedHighestOffset = 282;
inline constexpr std::size_t kFixedParamsSize = 286;
static_assert(kFixedRecordSizeOffset == kParameterHeadSize && kFixedHighestOffset + 4 == kFixedParamsSize);

// The fields of the parameter record (from the hint on).
struct FixedFileParams {
  std::int32_t hint = 1;
  std::int32_t bitmap_first = 1;
  std::int32_t bitmap_last = 1;
  std::uint8_t kind = kFixedFileKind;
  std::uint16_t record_size = 0;
  std::uint16_t per_page = 0;  // records per page, or pages per record from 512 up
  std::uint16_t pages_per_record = 0;
  std::int32_t highest = 0;
};

// REQUIRES for both: the record holds at least kFixedParamsSize bytes.
FixedFileParams DecodeFixedParams(std::span<const std::uint8_t> record);
// Writes the fields into the record, leaving its other bytes alone.
void EncodeFixedParams(const FixedFileParams& params, std::span<std::uint8_t> record);
// The per-page and pages-per-record fields a record size gives.
FixedFileParams FixedParamsForSize(std::uint16_t record_size);

// Creates the file empty, replacing any file of that name. A record size of
// 0 is refused through the error report (code 200).
void CreateFixedFile(const std::string& name, std::uint16_t record_size);
// Stores a new record under the lowest free number and returns it.
// REQUIRES: record holds at least the record size (else code 207).
std::int32_t AddFixedRecord(const std::string& name, std::span<const std::uint8_t> record);
// Writes the record under a number AddFixedRecord handed out; number 0 does
// nothing, and so does a number whose pages would reach the bitmap.
void PutFixedRecord(const std::string& name, std::int32_t number, std::span<const std::uint8_t> record);
// Copies the record when it is in use; otherwise the buffer is left alone.
void GetFixedRecord(const std::string& name, std::int32_t number, std::span<std::uint8_t> buffer);
// The numbers of all records in use, ascending.
void ListFixedRecords(const std::string& name, RecordList& list);

}  // namespace storage
