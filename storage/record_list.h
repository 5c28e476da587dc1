// Record lists: ordered lists of record numbers with a current position.
//
// Every query of the engine answers with a record list. A list keeps one page
// of 128 numbers in memory whatever its length; the 129th number makes it
// spill to a temporary page file of its own (named by MakeTempFileName from
// the spill directory and ".LRF"), whose page p (from 1) holds elements
// 128 * (p - 1) + 1 to 128 * p as 32-bit little-endian numbers; page 0 is
// never written. Spill pages go through the page pool. Element k (from 1) is
// in page (k - 1) div 128 + 1 at slot (k - 1) mod 128. Record numbers are 1
// or more; 0 is the "none" answer of the navigation.
//
// A list variable belongs to its caller, who clears it (ClearList) when done;
// copying the variable does not copy the spill file (CopyList does). The
// engine's queries start their output lists empty without deleting a spill
// file the list still named, so callers clear a list before reusing it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace storage {

inline constexpr int kListPageNumbers = 128;

struct RecordList {
  std::string spill_file;           // empty while the list has no spill file
  std::int32_t current_page = 1;    // the spill page the buffer holds
  std::int32_t position = 0;        // current element from 1; 0 = none
  std::int32_t count = 0;
  std::array<std::uint8_t, 512> buffer{};  // 128 numbers, little-endian
};

// Empties the list and deletes its spill file.
void ClearList(RecordList& list);
// Empties the list, leaving a spill file it named on disk (the queries' start).
void StartEmptyList(RecordList& list);
// Appends the number; it becomes the current element.
void AddToList(RecordList& list, std::int32_t number);

// Move the position and return the element there; 0 when there is none (an
// empty list, or no next or previous element, the position then staying).
std::int32_t FirstInList(RecordList& list);
std::int32_t LastInList(RecordList& list);
std::int32_t NextInList(RecordList& list);
std::int32_t PrevInList(RecordList& list);
std::int32_t CurrentInList(const RecordList& list);
std::int32_t CountList(const RecordList& list);

// Removes the current element; the one after it becomes current. Removing
// the last element leaves no current element.
void DeleteCurrentFromList(RecordList& list);
// Makes `destination` an independent copy, with a spill file of its own.
void CopyList(const RecordList& source, RecordList& destination);

// The greatest number in the list (0 when empty), and whether a number
// occurs in it. Both walk a copy; the list itself is not moved.
std::int32_t LargestInList(const RecordList& list);
bool ListContains(const RecordList& list, std::int32_t number);

}  // namespace storage
