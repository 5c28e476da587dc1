// The page pool's bottom part: what it owes the disk and what it keeps of
// the disk's bytes.
//
// A move of pages up a file (ShiftPagesInPool) may leave the write of its
// highest page to the disk owed instead of making it at once. The page's
// slot stays changed, so the flushes and replacements write it as any other;
// before anything else looks at the file on the disk (a page not in the pool,
// its length) or lets a page go unwritten, the owed writes are made, so that
// the disk then holds what it would have held had each been made when its
// move was. For a file the rollback journal protects they are made through
// its write guard as the pool's own writes are; what the guard refuses, or
// owed under a journal that has ended, is not made at all.
//
// A walk's copy of a file's disk bytes (pool_scan.h) lasts only while the
// disk does not change: every write of the pool, and every write owed,
// forgets it.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/internal/engine_state.h"

namespace storage {

// ---- Owed writes ------------------------------------------------------------

inline bool Owes(std::uint32_t file) {
  const PagePoolState& pool = Engine().pool;
  return file < pool.files.size() && !pool.files[file].owed.empty();
}
// The file's first owed write: the whole pages its disk holds now, and
// whether the journal protects it.
void StartOwing(std::uint32_t file, std::int64_t disk_pages, bool in_journal);
// Owes the write of `page` with these bytes (a page owed twice: the last
// bytes). REQUIRES: StartOwing came first while the file owed nothing.
void AddOwed(std::uint32_t file, std::int32_t page, std::unique_ptr<PageBuffer> bytes);
// The bytes an owed write will put on the disk. REQUIRES: the page is owed.
PageBuffer& OwedBytes(std::uint32_t file, std::int32_t page);
// Whether the file's owed writes were owed under the journal.
bool OwedInJournal(std::uint32_t file);
// A write of pages first .. end - 1 to the disk paid their owed writes.
void OwedWritten(std::uint32_t file, std::int32_t first, std::int32_t end);
// Makes the file's owed writes, or forgets them unmade.
void PayOwed(std::uint32_t file);
void DiscardOwed(std::uint32_t file);
// The file's length in bytes as the disk will hold it once its owed writes
// are made, from its length on the disk now.
std::int64_t LengthOwed(std::uint32_t file, std::int64_t bytes);
// Whether pages up to end - 1 all lie within what the disk holds of a file
// that owes writes (else the owed writes go first).
inline bool WithinDisk(std::uint32_t file, std::int64_t end) {
  return end <= Engine().pool.files[file].disk_pages;
}

// ---- Copies of the disk's bytes -----------------------------------------------

// The disk's bytes of the file are about to change: a walk's copy of them
// no longer serves.
void ForgetDiskCopy(std::uint32_t file);

}  // namespace storage
