// Allocation bitmaps: which record or node numbers are in use.
//
// A bitmap is a run of pages first..last of a file, one bit per number from
// 1 up, 1 = in use. Number n lies in page first + (n - 1) div 4096, byte
// ((n - 1) mod 4096) div 8, bit 7 - ((n - 1) mod 8): the first number of a
// byte is its top bit. One page covers 4096 numbers. The bitmap's owner keeps
// first, last and a hint, the lowest free number, in its parameter record.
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
