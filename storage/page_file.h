// Page-file services shared by the data files and the index files.
//
// The parameter record is the head of page 0. Every kind of file begins it
// the same way (the head below); what follows belongs to each kind
// (fixed_file.h, var_file.h, btree_index.h). ShiftPages moves a run of pages
// towards the end of the file to make room below it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace storage {

// The head of every parameter record, little-endian, 32-bit fields signed:
//   0   256  unused, zero
//   256   7  version text: length byte 6, "VER1.7" (written at creation,
//            never examined)
//   263   4  hint: the lowest number not yet handed out
//   267   4  a page: the first bitmap page (fixed-length and index files),
//            the first directory page D (variable-length files)
//   271   4  a page: the last bitmap page, or the first free-space page F
//   275   1  file kind: 0 index, 1 fixed-length, 2 variable-length data file
inline constexpr int kVersionOffset = 256;
inline constexpr int kHeadFieldsOffset = 263;  // the hint, the first field read
inline constexpr int kParameterHeadSize = 276;

struct ParameterHead {
  std::int32_t hint = 0;
  std::int32_t first_page = 0;
  std::int32_t second_page = 0;
  std::uint8_t kind = 0;
};

// REQUIRES: the record holds at least kParameterHeadSize bytes.
ParameterHead DecodeParameterHead(std::span<const std::uint8_t> record);
// Writes the head's fields (not the version text) into the record.
void EncodeParameterHead(const ParameterHead& head, std::span<std::uint8_t> record);

// A kind's parameter record as read: its `raw` bytes (the first bytes of page
// 0, kept so that writing it back leaves the other bytes alone) and the head
// in its hint, kind and the two page fields the kind names. The kind decodes
// its own fields from `raw` after that.
template <typename Params>
Params DecodeParameterRecord(std::span<const std::uint8_t> bytes, std::int32_t Params::*first_page,
                             std::int32_t Params::*second_page) {
  Params p;
  std::memcpy(p.raw.data(), bytes.data(), std::min(bytes.size(), p.raw.size()));
  const ParameterHead head = DecodeParameterHead(p.raw);
  p.hint = head.hint;
  p.*first_page = head.first_page;
  p.*second_page = head.second_page;
  p.kind = head.kind;
  return p;
}
void WriteVersionText(std::span<std::uint8_t> record);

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
