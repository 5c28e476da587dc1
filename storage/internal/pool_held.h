// The page pool's held file (FileHold, page_pool.h): one file's pages held
// whole in memory for a batch of changes, read in one call and written by the
// flushes in runs. Every page operation on the held file is served here
// instead of by the slots, giving what the slots would give. Only the pool's
// own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/internal/engine_state.h"

namespace storage {

// The held file, when it is this one.
inline HeldFile* HeldOf(std::uint32_t file) {
  for (const std::unique_ptr<HeldFile>& held : Engine().pool.holds) {
    if (held->file == file) return held.get();
  }
  return nullptr;
}
// The held file, when it is this one and holds this page (a page below the
// hold's base is served by the pool; a negative one by the hold's report).
inline HeldFile* HeldPageOf(std::uint32_t file, std::int32_t page_number) {
  HeldFile* held = HeldOf(file);
  return held != nullptr && (page_number < 0 || static_cast<std::size_t>(page_number) >= held->base)
             ? held
             : nullptr;
}

// The pages' bytes and the array (whose gap holds no pages).
std::size_t HeldBytesOf(const HeldFile& held);
// Writes the held file's changed pages.
void FlushHeld(HeldFile& held);
// Inserts `count` pages at page `at` (at least the hold's base), zero and
// (when `changed`) changed; the pages from `at` on move up.
void InsertHeldPages(HeldFile& held, std::size_t at, std::size_t count, bool changed);

// The page's bytes, as ReadFromDisk would give them: a page beyond the end
// of the file is a short read.
[[noreturn]] void HeldPageMissing(const HeldFile& held, std::int32_t page_number, std::string_view routine);
inline std::uint8_t* HeldPageBytes(HeldFile& held, std::int32_t page_number, std::string_view routine) {
  const auto page = static_cast<std::size_t>(page_number);
  if (page_number < 0 || page < held.base || page >= held.size()) HeldPageMissing(held, page_number, routine);
  return held.at(page).bytes->bytes;
}

// A change of a held page: with write-through on it goes to the disk at once.
void HeldChanged(HeldFile& held, std::size_t page);
// WritePage on the held file.
void HeldWrite(HeldFile& held, std::int32_t page_number, const std::uint8_t* in);

// Ends the file's hold, its changed pages going into the pool as changed
// pages. REQUIRES: the file is held.
void HandBackHeld(std::uint32_t file);
// Hands the held pages below `page` to the pool as HandBackHeld does, so
// that the hold keeps the pages from there on. REQUIRES: base <= page <=
// size().
void LowerHeld(HeldFile& held, std::size_t page);
// Ends the hold without writing; true when changes were lost.
bool DropHeld(std::uint32_t file);

// For a move up of a long run of pages that reaches the file's end (a data
// file's tables) while no FileHold holds a file: holds the file from the run's first
// page on, the pool's slots of those pages going into the hold as they are,
// so that this move and the later ones go by the hold's gap instead of page
// by page. False, having done nothing, when it cannot (batching off,
// write-through on, a short run, not the file's end, more than half the
// batch limit, with the other holds). The hold lasts until a FileHold, a
// drop or the limit ends it.
bool StartMoveHold(std::uint32_t file, std::int32_t first, std::int32_t last);

// ShiftPagesInPool on the held file: a held run that reaches the file's end
// moves up as zero pages go in below it. False, having done nothing,
// otherwise.
bool ShiftHeldPages(HeldFile& held, std::int32_t first, std::int32_t last, std::int32_t count);

}  // namespace storage
