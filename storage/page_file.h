// Page-file services shared by the data files and the index files.
//
// The parameter record is the head of page 0. Every kind of file begins it
// the same way (the head below); what follows belongs to each kind
// (fixed_file.h, var_file.h, btree_index.h). The data files and the index
// files hand out their numbers from an allocation bitmap (below). ShiftPages
// moves a run of pages towards the end of the file to make room below it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "storage/byte_order.h"

namespace storage {

// The head of every parameter record, little-endian, 32-bit fields signed:
//
//   offset  size  field
//   0       256   unused, zero
//   256     7     version text: length byte 6, "VER1.7" (written at creation,
//                 never examined)
//   263     4     hint: the lowest number not yet handed out
//   267     4     a page: the first bitmap page (fixed-length and index
//                 files), the first directory page D (variable-length files)
//   271     4     a page: the last bitmap page, or the first free-space page F
//   275     1     file kind: 0 index, 1 fixed-length, 2 variable-length file
//
// Each kind's own fields follow from offset 276 (fixed_file.h, var_file.h,
// btree_index.h).
inline constexpr std::size_t kVersionOffset = 256;
inline constexpr std::size_t kVersionSize = 7;
inline constexpr std::size_t kHintOffset = 263;
inline constexpr std::size_t kFirstPageOffset = 267;
inline constexpr std::size_t kSecondPageOffset = 271;
inline constexpr std::size_t kKindOffset = 275;
inline constexpr std::size_t kParameterHeadSize = 276;
static_assert(kVersionOffset + kVersionSize == kHintOffset && kKindOffset + 1 == kParameterHeadSize);

inline constexpr std::uint8_t kIndexFileKind = 0;
inline constexpr std::uint8_t kFixedFileKind = 1;
inline constexpr std::uint8_t kVarFileKind = 2;

struct ParameterHead {
  std::int32_t hint = 0;
  std::int32_t first_page = 0;
  std::int32_t second_page = 0;
  std::uint8_t kind = 0;
};

// REQUIRES for both: the record holds at least kParameterHeadSize bytes.
inline ParameterHead DecodeParameterHead(std::span<const std::uint8_t> record) {
  assert(record.size() >= kParameterHeadSize);
  const std::uint8_t* b = record.data();
  return ParameterHead{GetI32(b + kHintOffset), GetI32(b + kFirstPageOffset), GetI32(b + kSecondPageOffset),
                       b[kKindOffset]};
}
// Writes the head's fields (hint to kind; not the version text) into the
// record, leaving its other bytes alone.
void EncodeParameterHead(const ParameterHead& head, std::span<std::uint8_t> record);
// Writes the version text a new file carries.
void WriteVersionText(std::span<std::uint8_t> record);

// The allocation bitmap of a file's record or node numbers: a run of pages
// first..last (kept by the file's owner in its parameter record, with a
// hint, the lowest free number), one bit per number from 1 up, 1 = in use:
//
//   number n    page first + (n - 1) div 4096
//               byte ((n - 1) mod 4096) div 8 of that page
//               bit 7 - ((n - 1) mod 8), bit 7 the most significant: the
//               first number of a byte is its top bit
inline constexpr std::int32_t kNumbersPerBitmapPage = 4096;

struct BitmapBit {
  std::int64_t page = 0;  // counted from the first bitmap page
  int byte = 0;
  int bit = 0;  // 7 = the top bit
};

// Where number n's bit lies. REQUIRES: n >= 1.
constexpr BitmapBit BitmapBitOf(std::int64_t number) {
  assert(number >= 1);
  const std::int64_t offset = number - 1;
  const int in_page = static_cast<int>(offset % kNumbersPerBitmapPage);
  return BitmapBit{offset / kNumbersPerBitmapPage, in_page / 8, 7 - in_page % 8};
}
// The number the bit stands for.
constexpr std::int64_t BitmapNumberOf(const BitmapBit& at) {
  return at.page * kNumbersPerBitmapPage + at.byte * 8 + (8 - at.bit);
}
// Number n's bit in its bitmap page, and setting it to 1.
inline bool BitmapBitSet(const std::uint8_t* page, const BitmapBit& at) {
  return (page[at.byte] >> at.bit) & 1;
}
inline void SetBitmapBit(std::uint8_t* page, const BitmapBit& at) {
  page[at.byte] = static_cast<std::uint8_t>(page[at.byte] | (1u << at.bit));
}

// Copies the first bytes of page 0 (at most 512).
void GetParameterRecord(const std::string& name, std::span<std::uint8_t> record);
// Replaces the first bytes of page 0, keeping the rest of the page.
void PutParameterRecord(const std::string& name, std::span<const std::uint8_t> record);

// Moves pages first..last up by count pages, highest first, leaving zero
// pages behind, and adds count to first and last. The copy of the highest
// page goes to the disk at once, whatever the write-through setting, so the
// file is as long as the run's new end; for an index file the pool may owe
// that write instead (pool_access.h), making it before anything could tell
// (a data file's length on the disk is shown between saves). With last
// below first only the two numbers move.
void ShiftPages(const std::string& name, std::int32_t& first, std::int32_t& last, std::int32_t count);

}  // namespace storage
