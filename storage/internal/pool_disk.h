// The page pool's bottom part: its way to the disk, what it owes the disk and
// what it keeps of the disk's bytes.
//
// Every page the pool writes to a file goes through WritePagesAt, and every
// page it reads through ReadPagesAt, in one system call each; failures are
// reported under "WriteToDisk" and "ReadFromDisk" with the file's name. Both
// are inline: they stand between every page access and its system call. The
// files the journal protects are written through the write guard's own
// descriptors, which stay open across saves; every other file, and every
// read, goes through the table of open files.
//
// A move of pages up a file (ShiftPagesInPool) may leave the write of its
// highest page to the disk owed instead of making it at once. The page's
// slot stays changed, so the flushes and replacements write it as any other;
// before anything else looks at the file on the disk (a page not in the pool,
// its length) or lets a page go unwritten, the owed writes are made, so that
// the disk then holds what it would have held had each been made when its
// move was. For a file the journal protects they are made through
// its write guard as the pool's own writes are; what the guard refuses, or
// owed under a journal that has ended, is not made at all.
//
// A walk's copy of a file's disk bytes (pool_reads.h) lasts only while the
// disk does not change: every write of the pool, and every write owed,
// forgets it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/write_guard.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"

namespace storage {

inline constexpr std::string_view kWriteToDisk = "WriteToDisk";
inline constexpr std::string_view kReadFromDisk = "ReadFromDisk";

// ---- Owed writes ------------------------------------------------------------

inline bool Owes(std::uint32_t file) {
  const PagePoolState& pool = Engine().pool;
  return file < pool.files.size() && !pool.files[file].owed.empty();
}
// Before the file's first owed write: the whole pages its disk holds now, and
// whether the journal protects it.
void StartOwing(std::uint32_t file, std::int64_t disk_pages, bool in_journal);
// Owes the write of `page` with these bytes (a page owed twice: the last
// bytes).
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

// ---- Writing and reading -------------------------------------------------------

// Writes `count` pages from `bytes` to the file, from page `first` on, in one
// call: a protected file's through the journal's write guard
// (GuardWriteInPlace), any other's through the table of open files. Pays
// the owed writes of those pages and forgets a walk's copy of the file.
// False, having written nothing the pool may count on, when the write of a
// commit's pages failed (the guard keeps the journal for the next start and
// the pages stay changed); any other failure is reported. REQUIRES: each
// page was cleared with the write guard (GuardPageWrites) first.
inline bool WritePagesAt(std::uint32_t file, std::int32_t first, const std::uint8_t* bytes,
                         std::size_t count) {
#ifndef NDEBUG
  for (std::size_t i = 0; i < count; ++i) assert(GuardCleared(file, first + static_cast<std::int32_t>(i)));
#endif
  ForgetDiskCopy(file);
  const std::string& name = Engine().names.Name(file);
  if (GuardProtects(file)) {
    if (const int code = GuardWriteInPlace(file, first, bytes, count); code != 0) {
      if (GuardWritingCommit()) return false;
      CheckIo(code, kWriteToDisk, name, IoOperation::kWrite);
    }
  } else {
    UntypedHandle handle = OpenUntypedFile(name, kPageSize);
    CheckIo(handle.file.Seek(std::int64_t{first} * kPageSize), kWriteToDisk, name, IoOperation::kSeek);
    CheckIo(handle.file.Write(bytes, count * kPageSize), kWriteToDisk, name, IoOperation::kWrite);
  }
  Engine().pool.stats.disk_writes += count;
  if (Owes(file)) OwedWritten(file, first, first + static_cast<std::int32_t>(count));
  return true;
}
// Clears one page with the write guard and writes it: false, having written
// nothing, when the guard has halted writing (or the write of a commit's
// page failed).
inline bool WriteGuardedPage(std::uint32_t file, std::int32_t page, const std::uint8_t* bytes) {
  if (!GuardPageWrite(file, page, bytes)) return false;
  return WritePagesAt(file, page, bytes, 1);
}

// Writes the pages (in ascending page order) in runs of consecutive page
// numbers, each run gathered and written in one call; written(first, end) is
// told of each run written, by its indexes in `pages`. The order of the
// writes is free: only the bytes at the end of a flush count. The pages are
// cleared with the write guard first, all at once; once it halts writing,
// nothing is written.
void WritePageRuns(std::uint32_t file, const std::vector<PageToWrite>& pages,
                   const std::function<void(std::size_t first, std::size_t end)>& written);

// Reads up to `size` bytes of the file from page `first` on, in one call, and
// returns how many came; fewer than `need` is a short read (error 100).
inline std::size_t ReadPagesAt(std::uint32_t file, std::int32_t first, std::uint8_t* bytes, std::size_t size,
                               std::size_t need) {
  const std::string& name = Engine().names.Name(file);
  UntypedHandle handle = OpenUntypedFile(name, kPageSize);
  CheckIo(handle.file.Seek(std::int64_t{first} * kPageSize), kReadFromDisk, name, IoOperation::kSeek);
  std::size_t got = 0;
  CheckIo(handle.file.Read(bytes, size, &got), kReadFromDisk, name, IoOperation::kRead);
  if (got < need) CheckIo(platform::kDosShortRead, kReadFromDisk, name, IoOperation::kRead);
  ++Engine().pool.stats.disk_reads;
  return got;
}

}  // namespace storage
