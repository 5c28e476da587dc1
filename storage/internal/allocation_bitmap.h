// Allocation bitmaps: which record or node numbers are in use.
//
// A bitmap is a run of pages first..last of a file, one bit per number from
// 1 up, laid out as page_file.h describes. The bitmap's owner keeps first,
// last and a hint, the lowest free number, in its parameter record.
#pragma once

#include <cstdint>
#include <string>

namespace storage {

// REQUIRES for all three: number >= 1 (reported as damage otherwise).
int TestNumberBit(const std::string& name, std::int32_t first, std::int32_t number);
void SetNumberBit(const std::string& name, std::int32_t first, std::int32_t number, int value);
// Marks the hint's number as in use and returns the next free number: the
// first 0 bit from the hint's byte onwards, pages after `last` joining the
// bitmap as zero pages (and moving `last`) when the existing ones are full.
// The result is the lowest free number, because every number below the hint
// is in use.
std::int32_t AllocateNumber(const std::string& name, std::int32_t first, std::int32_t& last,
                            std::int32_t hint);

}  // namespace storage
