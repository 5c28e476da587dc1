// Page-file services shared by the data files and the index files.
//
// The parameter record is the head of page 0; its layout belongs to each
// kind of file (fixed_file.h, var_file.h, btree_index.h). ShiftPages moves a
// run of pages towards the end of the file to make room below it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace storage {

// Every kind of file carries a version text at byte 256 of its parameter
// record: a length byte 6 and "VER1.7". It is written at creation and never
// examined.
inline constexpr int kVersionOffset = 256;
void WriteVersionText(std::span<std::uint8_t> record);

// Copies the first bytes of page 0 (at most 512).
void GetParameterRecord(const std::string& name, std::span<std::uint8_t> record);
// Replaces the first bytes of page 0, keeping the rest of the page.
void PutParameterRecord(const std::string& name, std::span<const std::uint8_t> record);

// Moves pages first..last up by count pages, highest first, leaving zero
// pages behind, and adds count to first and last. The copy of the highest
// page goes to the disk at once, whatever the write-through setting, so the
// file is as long as the run's new end. With last below first only the two
// numbers move.
void ShiftPages(const std::string& name, std::int32_t& first, std::int32_t& last, std::int32_t count);

}  // namespace storage
