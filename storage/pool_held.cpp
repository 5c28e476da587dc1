#include "storage/internal/pool_held.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/pool_disk.h"
#include "storage/internal/pool_slots.h"
#include "storage/io_report.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

std::unique_ptr<PageBuffer> ZeroPage() {
  auto page = std::make_unique<PageBuffer>();
  std::memset(page->bytes, 0, kPageSize);
  return page;
}

// Makes room for `count` pages at logical page `at`: the gap moves there
// (pages between move across it) and grows if it is too small.
void OpenGap(HeldFile& held, std::size_t at, std::size_t count) {
  if (held.gap_size < count) {
    const std::size_t size = held.size();
    const std::size_t gap = count + 64 + size / 4;
    std::vector<HeldPage> pages(size + gap);
    for (std::size_t p = 0; p < size; ++p) pages[p < at ? p : p + gap] = std::move(held.at(p));
    held.pages = std::move(pages);
    held.gap_at = at;
    held.gap_size = gap;
    return;
  }
  auto& pages = held.pages;
  if (at < held.gap_at) {
    std::move_backward(pages.begin() + static_cast<std::ptrdiff_t>(at),
                       pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at),
                       pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at + held.gap_size));
  } else if (at > held.gap_at) {
    std::move(pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at + held.gap_size),
              pages.begin() + static_cast<std::ptrdiff_t>(at + held.gap_size),
              pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at));
  }
  held.gap_at = at;
}

}  // namespace

std::size_t HeldBytesOf(const HeldFile& held) {
  return held.size() * sizeof(PageBuffer) + held.pages.size() * sizeof(HeldPage);
}

void FlushHeld(HeldFile& held) {
  std::vector<PageToWrite> pages;
  std::vector<std::size_t> numbers;
  for (std::size_t p = 0; p < held.size(); ++p) {
    if (!held.Changed(p)) continue;
    pages.push_back({static_cast<std::int32_t>(p), held.at(p).bytes->bytes});
    numbers.push_back(p);
  }
  if (pages.empty()) return;
  // Pages the watermark calls changed carry their own flag from here on, so
  // that a failed run leaves exactly the unwritten ones changed.
  for (std::size_t p : numbers) held.at(p).changed = true;
  held.changed_from = static_cast<std::size_t>(-1);
  WritePageRuns(held.file, pages, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) held.at(numbers[i]).changed = false;
  });
}

void InsertHeldPages(HeldFile& held, std::size_t at, std::size_t count, bool changed) {
  OpenGap(held, at, count);
  for (std::size_t i = 0; i < count; ++i) {
    HeldPage& page = held.pages[held.gap_at + i];
    page.bytes = ZeroPage();
    page.changed = changed;
  }
  held.gap_at += count;
  held.gap_size -= count;
}

[[noreturn]] void HeldPageMissing(const HeldFile& held, std::int32_t page_number, std::string_view routine) {
  const std::string& name = Engine().names.Name(held.file);
  if (page_number < 0) ReportDamage(routine, name, kPageOutOfRange);
  CheckIo(platform::kDosShortRead, kReadFromDisk, name, IoOperation::kRead);
  ReportDamage(routine, name, kPageOutOfRange);  // not reached: the report ends the program
}

void HeldChanged(HeldFile& held, std::size_t page) {
  held.at(page).changed = true;
  ContentChanged(held.file);
  if (!Pool().write_through) return;
  if (!WriteGuardedPage(held.file, static_cast<std::int32_t>(page), held.at(page).bytes->bytes)) return;
  if (page < held.changed_from) held.at(page).changed = false;
}

void HeldWrite(HeldFile& held, std::int32_t page_number, const std::uint8_t* in) {
  if (page_number < 0) ReportDamage("WritePage", Engine().names.Name(held.file), kPageOutOfRange);
  const auto page = static_cast<std::size_t>(page_number);
  // A page beyond the end: the pages between stay holes (zero, unchanged),
  // as the disk would leave them.
  if (page >= held.size()) InsertHeldPages(held, held.size(), page + 1 - held.size(), false);
  std::memmove(held.at(page).bytes->bytes, in, kPageSize);
  HeldChanged(held, page);
}

void HandBackHeld() {
  std::unique_ptr<HeldFile> held = std::move(Pool().held);
  for (std::size_t p = 0; p < held->size(); ++p) {
    if (held->Changed(p)) WriteIntoPool(held->file, static_cast<std::int32_t>(p), held->at(p).bytes->bytes);
  }
}

bool DropHeld() {
  std::unique_ptr<HeldFile> held = std::move(Pool().held);
  bool lost = false;
  for (std::size_t p = 0; p < held->size() && !lost; ++p) lost = held->Changed(p);
  if (lost) RaiseFileGeneration(held->file);
  return lost;
}

bool ShiftHeldPages(HeldFile& held, std::int32_t first, std::int32_t last, std::int32_t count) {
  const PagePoolState& pool = Pool();
  // Pages that run to the end of the file move up without being moved in
  // memory: zero pages go in below them. Any other run takes the loop.
  if (!pool.shift_in_pool || pool.write_through || count < 1 || first < 0 || last < first ||
      static_cast<std::size_t>(last) + 1 != held.size() ||
      std::int64_t{last} + count > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  InsertHeldPages(held, static_cast<std::size_t>(first), static_cast<std::size_t>(count), true);
  held.changed_from = std::min(held.changed_from, static_cast<std::size_t>(first));
  return true;
}

FileHold::FileHold(const std::string& name, std::size_t limit) : file_(PoolFileId(name)), limit_(limit) {
  EndLentPages();
  PagePoolState& pool = Pool();
  if (!pool.batching || pool.write_through || pool.held) return;
  PayOwed(file_);
  // The pool's pages of the file go to the disk first, and the file is
  // taken as the disk then holds it.
  std::int64_t bytes = 0;
  if (platform::FileSizeOf(name, &bytes) != 0 ||
      FilePageBound(name) * kPageSize > static_cast<std::int64_t>(limit) + kPageSize) {
    return;
  }
  FlushFilePages(name);
  if (platform::FileSizeOf(name, &bytes) != 0 || bytes % kPageSize != 0 || bytes < 0 ||
      static_cast<std::uint64_t>(bytes) > limit) {
    return;
  }
  DropFilePages(name);
  auto held = std::make_unique<HeldFile>();
  held->file = file_;
  const auto pages = static_cast<std::size_t>(bytes / kPageSize);
  std::vector<std::uint8_t> all(static_cast<std::size_t>(bytes));
  if (!all.empty()) ReadPagesAt(file_, 0, all.data(), all.size(), all.size());
  held->gap_size = 64 + pages / 4;
  held->pages.resize(pages + held->gap_size);
  held->gap_at = pages;
  for (std::size_t p = 0; p < pages; ++p) {
    held->pages[p].bytes = std::make_unique<PageBuffer>();
    std::memcpy(held->pages[p].bytes->bytes, all.data() + p * kPageSize, kPageSize);
  }
  pool.held = std::move(held);
  mine_ = true;
}

FileHold::~FileHold() {
  if (EngineExists()) EndLentPages();
  if (mine_ && EngineExists() && HeldOf(file_)) DropHeld();
}

bool FileHold::held() const { return mine_ && HeldOf(file_) != nullptr; }

void FileHold::KeepWithin() {
  EndLentPages();
  if (!held()) return;
  if (HeldBytesOf(*Pool().held) > limit_) End();
}

void FileHold::End() {
  EndLentPages();
  if (held()) HandBackHeld();
  mine_ = false;
}

std::size_t HeldBytes() { return Pool().held ? HeldBytesOf(*Pool().held) : 0; }

}  // namespace storage
