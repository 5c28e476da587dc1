#include "storage/internal/pool_held.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/pool_disk.h"
#include "storage/internal/pool_slots.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

std::unique_ptr<PageBuffer> ZeroPage() {
  auto page = std::make_unique<PageBuffer>();
  std::memset(page->bytes, 0, kPageSize);
  return page;
}

// Makes room for `count` pages at page `at`: the gap moves there (pages
// between move across it) and grows if it is too small.
void OpenGap(HeldFile& held, std::size_t at, std::size_t count) {
  const std::size_t to = at - held.base;  // the gap's new place in the array
  if (held.gap_size < count) {
    const std::size_t size = held.size() - held.base;
    const std::size_t gap = count + 64 + size / 4;
    std::vector<HeldPage> pages(size + gap);
    for (std::size_t i = 0; i < size; ++i) {
      pages[i < to ? i : i + gap] = std::move(held.pages[i < held.gap_at ? i : i + held.gap_size]);
    }
    held.pages = std::move(pages);
    held.gap_at = to;
    held.gap_size = gap;
    return;
  }
  auto& pages = held.pages;
  if (to < held.gap_at) {
    std::move_backward(pages.begin() + static_cast<std::ptrdiff_t>(to),
                       pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at),
                       pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at + held.gap_size));
  } else if (to > held.gap_at) {
    std::move(pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at + held.gap_size),
              pages.begin() + static_cast<std::ptrdiff_t>(to + held.gap_size),
              pages.begin() + static_cast<std::ptrdiff_t>(held.gap_at));
  }
  held.gap_at = to;
}

// The held pages kept below the last move up when the hold is lowered (the
// pages a batch is filling lie just below it): an eighth of the limit's
// pages, at most 64.
// The shortest run whose move starts a hold of its own (StartMoveHold).
constexpr std::int64_t kMoveHoldPages = 64;

std::size_t KeptBelowMove(std::size_t limit) { return std::clamp<std::size_t>(limit / kPageSize / 8, 1, 64); }

}  // namespace

std::size_t HeldBytesOf(const HeldFile& held) {
  return (held.size() - held.base) * sizeof(PageBuffer) + held.pages.size() * sizeof(HeldPage);
}

void FlushHeld(HeldFile& held) {
  std::vector<PageToWrite> pages;
  std::vector<std::size_t> numbers;
  for (std::size_t p = held.base; p < held.size(); ++p) {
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
  const std::size_t gap = held.base + held.gap_at;
  if (at > gap && held.size() - at < at - gap) {
    // Few pages lie above `at` (a data file's free-space table while its
    // directory lies between it and the gap): they move up at the array's
    // end, and the gap stays where the file grows.
    std::vector<HeldPage> fresh(count);
    for (HeldPage& page : fresh) {
      page.bytes = ZeroPage();
      page.changed = changed;
    }
    const auto to = held.pages.begin() + static_cast<std::ptrdiff_t>(at - held.base + held.gap_size);
    held.pages.insert(to, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    return;
  }
  OpenGap(held, at, count);
  for (std::size_t i = 0; i < count; ++i) {
    HeldPage& page = held.pages[held.gap_at + i];  // the gap now lies at `at`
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

namespace {

// Takes the file's hold out of the pool's list.
std::unique_ptr<HeldFile> TakeHold(std::uint32_t file) {
  std::vector<std::unique_ptr<HeldFile>>& holds = Pool().holds;
  for (auto it = holds.begin(); it != holds.end(); ++it) {
    if ((*it)->file != file) continue;
    std::unique_ptr<HeldFile> held = std::move(*it);
    holds.erase(it);
    return held;
  }
  return nullptr;
}

bool FileHoldExists() {
  for (const std::unique_ptr<HeldFile>& held : Pool().holds) {
    if (!held->by_move) return true;
  }
  return false;
}

}  // namespace

void HandBackHeld(std::uint32_t file) {
  std::unique_ptr<HeldFile> held = TakeHold(file);
  PagePoolState& pool = Pool();
  // Changed pages past the pool's room would each push a changed page out
  // with a write of its own (a million cards' CARD.DAT: some 220,000 writes
  // of one page). Then the pages no slot holds go to the disk in runs, as
  // the pool would write them when they leave it; the rest, and any page
  // the write guard does not let through, go into the pool.
  std::size_t changed = 0;
  for (std::size_t p = held->base; p < held->size(); ++p) changed += held->Changed(p) ? 1 : 0;
  const std::size_t room = pool.limit > pool.count ? std::size_t{pool.limit} - pool.count : 0;
  std::vector<PageToWrite> direct;
  if (changed > room) {
    direct.reserve(changed);
    for (std::size_t p = held->base; p < held->size(); ++p) {
      const auto page = static_cast<std::int32_t>(p);
      if (held->Changed(p) && Find(pool, held->file, page) == nullptr)
        direct.push_back({page, held->at(p).bytes->bytes});
    }
  }
  std::vector<bool> written(direct.size(), false);
  if (!direct.empty()) {
    WritePageRuns(held->file, direct, [&](std::size_t first, std::size_t end) {
      std::fill(written.begin() + static_cast<std::ptrdiff_t>(first),
                written.begin() + static_cast<std::ptrdiff_t>(end), true);
    });
  }
  std::size_t next = 0;  // in `direct`
  for (std::size_t p = held->base; p < held->size(); ++p) {
    if (!held->Changed(p)) continue;
    const auto page = static_cast<std::int32_t>(p);
    if (next < direct.size() && direct[next].page == page) {
      if (written[next++]) continue;
    }
    WriteIntoPool(held->file, page, held->at(p).bytes->bytes);
  }
}

void LowerHeld(HeldFile& held, std::size_t page) {
  assert(held.base <= page && page <= held.size());
  const std::size_t count = page - held.base;
  if (count == 0) return;
  OpenGap(held, page, 0);  // the pages that go lie together at the front
  // The pages go to the pool first (which may write some of them out), then
  // leave the hold; a page whose change the watermark tells carries its own
  // flag from then on.
  for (std::size_t p = held.base; p < page; ++p) {
    if (held.Changed(p)) WriteIntoPool(held.file, static_cast<std::int32_t>(p), held.at(p).bytes->bytes);
  }
  held.pages.erase(held.pages.begin(), held.pages.begin() + static_cast<std::ptrdiff_t>(count));
  held.gap_at -= count;
  held.base = page;
}

bool DropHeld(std::uint32_t file) {
  std::unique_ptr<HeldFile> held = TakeHold(file);
  bool lost = false;
  for (std::size_t p = held->base; p < held->size() && !lost; ++p) lost = held->Changed(p);
  if (lost) RaiseFileGeneration(held->file);
  return lost;
}

bool StartMoveHold(std::uint32_t file, std::int32_t first, std::int32_t last) {
  PagePoolState& pool = Pool();
  const std::int64_t run = std::int64_t{last} - first + 1;
  if (FileHoldExists() || HeldOf(file) != nullptr || !pool.batching || pool.write_through ||
      !pool.shift_in_pool || first < 1 || run < kMoveHoldPages ||
      static_cast<std::uint64_t>(run) * (sizeof(PageBuffer) + sizeof(HeldPage)) + HeldBytes() >
          BatchLimit() / 2) {
    return false;
  }
  // The run must end the file: no page above it in the pool or on the disk.
  PayOwed(file);
  const std::string& name = Engine().names.Name(file);
  std::int64_t bytes = 0;
  if (OpenUntypedFile(name, kPageSize).file.Size(&bytes) != platform::kDosOk ||
      bytes > (std::int64_t{last} + 1) * kPageSize) {
    return false;
  }
  for (std::int64_t p = std::int64_t{last} + 1; p < FileSlots(file).page_bound; ++p) {
    if (Find(pool, file, static_cast<std::int32_t>(p)) != nullptr) return false;
  }
  auto held = std::make_unique<HeldFile>();
  held->file = file;
  held->by_move = true;
  held->base = static_cast<std::size_t>(first);
  const auto pages = static_cast<std::size_t>(run);
  held->gap_size = 64 + pages / 4;
  held->pages.resize(pages + held->gap_size);
  held->gap_at = pages;
  // The pages the pool lacks come from the disk, in runs, as the move's
  // own reads would bring them (a page the disk lacks fails as theirs do).
  const std::int32_t disk_end = static_cast<std::int32_t>(bytes / kPageSize);
  for (std::int32_t p = first; p <= last;) {
    if (Find(pool, file, p) != nullptr) {
      ++p;
      continue;
    }
    std::int32_t end = p + 1;
    while (end <= last && end < disk_end && Find(pool, file, end) == nullptr) ++end;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(end - p) * kPageSize);
    ReadPagesAt(file, p, block.data(), block.size(), block.size());
    for (std::int32_t q = p; q < end; ++q) {
      HeldPage& page = held->pages[static_cast<std::size_t>(q - first)];
      page.bytes = std::make_unique<PageBuffer>();
      std::memcpy(page.bytes->bytes, block.data() + static_cast<std::size_t>(q - p) * kPageSize, kPageSize);
    }
    p = end;
  }
  // The pool's own slots go in as they are, bytes and changed flags.
  for (std::int32_t p = first; p <= last; ++p) {
    PoolSlot* slot = Find(pool, file, p);
    if (slot == nullptr) continue;
    HeldPage& page = held->pages[static_cast<std::size_t>(p - first)];
    page.changed = slot->changed;
    page.bytes = std::exchange(slot->buffer, std::make_unique<PageBuffer>());
    Free(slot);
  }
  pool.holds.push_back(std::move(held));
  return true;
}

bool ShiftHeldPages(HeldFile& held, std::int32_t first, std::int32_t last, std::int32_t count) {
  const PagePoolState& pool = Pool();
  // Pages that run to the end of the file move up without being moved in
  // memory: zero pages go in below them. Any other run takes the loop.
  if (!pool.shift_in_pool || pool.write_through || count < 1 || first < 0 ||
      static_cast<std::size_t>(first) < held.base || last < first ||
      static_cast<std::size_t>(last) + 1 != held.size() ||
      std::int64_t{last} + count > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  InsertHeldPages(held, static_cast<std::size_t>(first), static_cast<std::size_t>(count), true);
  held.moved_at = static_cast<std::size_t>(first);
  held.changed_from = std::min(held.changed_from, static_cast<std::size_t>(first));
  if (held.by_move) {
    // As the move's forced write of its highest page would, the disk gets
    // the file's new length at once; a hold grown past the limit goes back
    // to the pool.
    const std::int32_t top = last + count;
    WriteGuardedPage(held.file, top, held.at(static_cast<std::size_t>(top)).bytes->bytes);
    if (HeldBytes() > BatchLimit()) HandBackHeld(held.file);
  }
  return true;
}

FileHold::FileHold(const std::string& name, std::size_t limit) : file_(PoolFileId(name)), limit_(limit) {
  EndLentPages();
  PagePoolState& pool = Pool();
  // A file larger than the limit is held from where its last pages, half
  // the limit's worth, begin.
  const std::size_t tail_pages = limit / 2 / kPageSize;
  // The moves' holds give way.
  while (!pool.holds.empty() && pool.holds.back()->by_move) HandBackHeld(pool.holds.back()->file);
  if (!pool.batching || pool.write_through || !pool.holds.empty() || tail_pages < 8) return;
  PayOwed(file_);
  // The pool's pages of the file go to the disk first, and the file is
  // taken as the disk then holds it.
  std::int64_t bytes = 0;
  if (platform::FileSizeOf(name, &bytes) != 0) return;
  FlushFilePages(name);
  if (platform::FileSizeOf(name, &bytes) != 0 || bytes % kPageSize != 0 || bytes < 0) return;
  DropFilePages(name);
  auto held = std::make_unique<HeldFile>();
  held->file = file_;
  const auto file_pages = static_cast<std::size_t>(bytes / kPageSize);
  held->base =
      static_cast<std::uint64_t>(bytes) > limit && file_pages > tail_pages ? file_pages - tail_pages : 0;
  const std::size_t pages = file_pages - held->base;
  std::vector<std::uint8_t> all(pages * kPageSize);
  if (!all.empty()) {
    ReadPagesAt(file_, static_cast<std::int32_t>(held->base), all.data(), all.size(), all.size());
  }
  held->gap_size = 64 + pages / 4;
  held->pages.resize(pages + held->gap_size);
  held->gap_at = pages;
  for (std::size_t p = 0; p < pages; ++p) {
    held->pages[p].bytes = std::make_unique<PageBuffer>();
    std::memcpy(held->pages[p].bytes->bytes, all.data() + p * kPageSize, kPageSize);
  }
  pool.holds.push_back(std::move(held));
  mine_ = true;
}

FileHold::~FileHold() {
  if (EngineExists()) EndLentPages();
  if (mine_ && EngineExists() && HeldOf(file_)) DropHeld(file_);
}

bool FileHold::held() const { return mine_ && HeldOf(file_) != nullptr; }

void FileHold::KeepWithin() {
  EndLentPages();
  if (!held()) return;
  HeldFile& held = *HeldOf(file_);
  if (HeldBytesOf(held) <= limit_) return;
  // The pages below the last move go to the pool, but for the few the batch
  // is filling; when what stays still takes 7/8 of the limit (so that each
  // lowering frees an eighth of it at least), the hold ends.
  const std::size_t kept = KeptBelowMove(limit_);
  if (held.moved_at > held.base + kept) LowerHeld(held, held.moved_at - kept);
  if (HeldBytesOf(held) > limit_ / 8 * 7) End();
}

void FileHold::End() {
  EndLentPages();
  if (held()) HandBackHeld(file_);
  mine_ = false;
}

std::size_t HeldBytes() {
  std::size_t bytes = 0;
  for (const std::unique_ptr<HeldFile>& held : Pool().holds) bytes += HeldBytesOf(*held);
  return bytes;
}

}  // namespace storage
