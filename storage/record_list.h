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
// A list owns its spill file. ClearList deletes it; so does the end of the
// list's scope, or a new value moved into it, on every way out of a command
// (the I/O error report ends the program by unwinding to main). A list moves
// but does not copy: CopyList makes an independent copy with a spill file of
// its own, and ListWalk reads a list without moving its position. The
// engine's queries start their output list empty; a spill file it still
// owned goes when the query is done.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

inline constexpr int kListPageNumbers = 128;

// The fields are for reading (tests, tools); the functions below change them.
struct RecordList {
  std::string spill_file;         // empty while the list has no spill file
  std::int32_t current_page = 1;  // the spill page the buffer holds
  std::int32_t position = 0;      // current element from 1; 0 = none
  std::int32_t count = 0;
  std::array<std::uint8_t, 512> buffer{};  // 128 numbers, little-endian

  RecordList() = default;
  // Deletes the spill file; a failure to close or delete it is not reported.
  ~RecordList();
  // The other list is left empty, as a new one.
  RecordList(RecordList&& other) noexcept;
  // The spill file this list owned goes first (unreported, as above).
  RecordList& operator=(RecordList&& other) noexcept;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
};

// Empties the list and deletes its spill file.
void ClearList(RecordList& list);
// Deletes every spill file in the spill directory: what runs that ended
// before clearing their lists left there. REQUIRES: no other program spills
// there meanwhile (the caller holds the lock of the card file beside them).
void RemoveLeftSpillFiles();
// True when a bare file name is one a spill file may have.
bool IsSpillFileName(std::string_view bare);
// The queries' start: the list becomes empty and its former contents are
// handed back, spill file and all, for the query to hold until its answer
// is in (so a result that is also an input can still be read).
[[nodiscard]] RecordList StartEmptyList(RecordList& list);
// Appends the number; it becomes the current element.
void AddToList(RecordList& list, std::int32_t number);

// AddToList for a query that appends many numbers in a row: the page being
// filled reaches the pool when it is full and when the appender ends, not
// with every number, so that the list and its spill file's pages end as
// the same AddToList calls leave them. While it lives nothing else may read
// or change the list, and nothing may write every buffered page.
class ListAppender {
 public:
  explicit ListAppender(RecordList& list) : list_(list) {}
  // Stores the page being filled (not while an exception unwinds: the
  // query's answer is then lost anyway).
  ~ListAppender() noexcept(false);
  ListAppender(const ListAppender&) = delete;
  ListAppender& operator=(const ListAppender&) = delete;
  void Add(std::int32_t number);

 private:
  RecordList& list_;
  bool unstored_ = false;  // the buffer holds numbers its spill page lacks
};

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
// occurs in it. Both walk the list without moving it.
std::int32_t LargestInList(const RecordList& list);
bool ListContains(const RecordList& list, std::int32_t number);

// Reads a list's elements in order, from its first, leaving the list's own
// position alone; spill pages come through the pool as the list's would.
// REQUIRES: the list lives on, unchanged, while the walk is used.
class ListWalk {
 public:
  explicit ListWalk(const RecordList& list);
  // The first element, then each next one; 0 when there is none.
  std::int32_t First();
  std::int32_t Next();
  std::int32_t Count() const { return state_.count; }

 private:
  // The list's fields, copied; the spill file stays the list's.
  struct State {
    std::string spill_file;
    std::int32_t current_page = 1;
    std::int32_t position = 0;
    std::int32_t count = 0;
    std::array<std::uint8_t, 512> buffer{};
  };
  State state_;
};

// Calls visit(element) for each of the list's Count() elements in order (a
// damaged index can give a list a 0, so the walk counts, not stops at 0).
template <typename Visit>
void ForEachInList(const RecordList& list, Visit visit) {
  ListWalk walk(list);
  std::int32_t element = walk.First();
  for (std::int32_t k = 1; k <= walk.Count(); ++k) {
    visit(element);
    element = walk.Next();
  }
}

}  // namespace storage
