#include "storage/internal/pool_disk.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "storage/internal/journal_hooks.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"

namespace storage {
namespace {

constexpr std::string_view kWriteToDisk = "WriteToDisk";

PagePoolState& Pool() { return Engine().pool; }

}  // namespace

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

PageBuffer& OwedBytes(std::uint32_t file, std::int32_t page) { return *Pool().files[file].owed.at(page); }

bool OwedInJournal(std::uint32_t file) { return Pool().files[file].owed_in_journal; }

void OwedWritten(std::uint32_t file, std::int32_t first, std::int32_t end) {
  PoolFile& slots = Pool().files[file];
  slots.disk_pages = std::max<std::int64_t>(slots.disk_pages, end);
  slots.owed.erase(slots.owed.lower_bound(first), slots.owed.lower_bound(end));
}

void PayOwed(std::uint32_t file) {
  PagePoolState& pool = Pool();
  if (!Owes(file)) return;
  const std::string& name = Engine().names.Name(file);
  auto& owed = pool.files[file].owed;
  // Owed while the journal protected the file and it no longer does: they
  // belong to changes it leaves to be rolled back.
  if (pool.files[file].owed_in_journal && !JournalSyncsFile(file)) owed.clear();
  while (!owed.empty()) {
    const auto& [page, bytes] = *owed.begin();
    if (!JournalBeforePageWrite(file, page)) {
      owed.clear();  // writing has halted: none of them is ever made
      return;
    }
    ForgetDiskCopy(file);
    UntypedHandle handle = OpenUntypedFile(name, kPageSize);
    CheckIo(handle.file.Seek(std::int64_t{page} * kPageSize), kWriteToDisk, name, IoOperation::kSeek);
    CheckIo(handle.file.Write(bytes->bytes, kPageSize), kWriteToDisk, name, IoOperation::kWrite);
    ++pool.stats.disk_writes;
    owed.erase(owed.begin());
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
