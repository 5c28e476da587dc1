#include "storage/internal/pool_disk.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "storage/internal/write_guard.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"

namespace storage {
namespace {

// Pages written by one system call at most (and so the size of the staging
// buffer a run is gathered in).
constexpr std::size_t kRunPages = 256;

PagePoolState& Pool() { return Engine().pool; }

}  // namespace

void WritePageRuns(std::uint32_t file, const std::vector<PageToWrite>& pages,
                   const std::function<void(std::size_t first, std::size_t end)>& written) {
  const std::size_t cleared = GuardPageWrites(file, pages) ? pages.size() : 0;
  std::vector<std::uint8_t> run;
  for (std::size_t first = 0; first < cleared;) {
    std::size_t end = first + 1;
    while (end < cleared && end - first < kRunPages && pages[end].page == pages[end - 1].page + 1) ++end;
    const std::size_t count = end - first;
    const std::uint8_t* bytes = pages[first].bytes;
    if (count > 1) {
      run.resize(count * kPageSize);
      for (std::size_t i = first; i < end; ++i) {
        std::memcpy(run.data() + (i - first) * kPageSize, pages[i].bytes, kPageSize);
      }
      bytes = run.data();
    }
    if (WritePagesAt(file, pages[first].page, bytes, count)) written(first, end);
    first = end;
  }
  // After a large flush of a file the next save point syncs, its way to
  // the disk starts at once.
  if (cleared > kRunPages && GuardProtects(file)) GuardStartWriteBack(file);
}

void StartOwing(std::uint32_t file, std::int64_t disk_pages, bool in_journal) {
  PagePoolState& pool = Pool();
  if (pool.files.size() <= file) pool.files.resize(file + 1);
  pool.files[file].disk_pages = disk_pages;
  pool.files[file].owed_in_journal = in_journal;
}

void AddOwed(std::uint32_t file, std::int32_t page, std::unique_ptr<PageBuffer> bytes) {
  ForgetDiskCopy(file);
  PoolFile& slots = Pool().files[file];
  const bool first = slots.owed.empty();
  slots.owed[page] = std::move(bytes);  // a page moved to twice: the last move's bytes
  slots.owed_end = std::max(first ? 0 : slots.owed_end, std::int64_t{page} + 1);
}

PageBuffer& OwedBytes(std::uint32_t file, std::int32_t page) {
  assert(Pool().files[file].owed.count(page) == 1);
  return *Pool().files[file].owed.at(page);
}

bool OwedInJournal(std::uint32_t file) { return Pool().files[file].owed_in_journal; }

void OwedWritten(std::uint32_t file, std::int32_t first, std::int32_t end) {
  PoolFile& slots = Pool().files[file];
  slots.disk_pages = std::max<std::int64_t>(slots.disk_pages, end);
  slots.owed.erase(slots.owed.lower_bound(first), slots.owed.lower_bound(end));
}

void PayOwed(std::uint32_t file) {
  PagePoolState& pool = Pool();
  if (!Owes(file)) return;
  auto& owed = pool.files[file].owed;
  // Owed while the journal protected the file and it no longer does: they
  // belong to changes it leaves to be rolled back.
  if (pool.files[file].owed_in_journal && !GuardProtects(file)) owed.clear();
  while (!owed.empty()) {
    // The write pays the page's owed write (and forgets it).
    const auto& [page, bytes] = *owed.begin();
    if (!WriteGuardedPage(file, page, bytes->bytes)) {
      owed.clear();  // writing has halted: none of them is ever made
      return;
    }
  }
}

void DiscardOwed(std::uint32_t file) {
  if (file < Pool().files.size()) Pool().files[file].owed.clear();
}

std::int64_t LengthOwed(std::uint32_t file, std::int64_t bytes) {
  return Owes(file) ? std::max(bytes, Pool().files[file].owed_end * kPageSize) : bytes;
}

void ForgetDiskCopy(std::uint32_t file) {
  std::vector<ScanCopy>& scans = Pool().scans;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    if (scans[i].file == file) {
      scans.erase(scans.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

}  // namespace storage
