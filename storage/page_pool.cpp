// The page pool's interface (page_pool.h, pool_access.h) over its parts, from
// the bottom up:
//   pool_disk.cpp   the page write and the page read, owed writes, the end of
//                   a walk's copy when the disk changes;
//   pool_slots.cpp  slots, their lookup, use stamps and replacement, changed
//                   slots;
//   pool_held.cpp   files held in memory for a batch (FileHold) or for the
//                   moves of their tables;
//   pool_reads.cpp  the read path: a walk's copies of files and read-ahead;
//   pool_moves.cpp  moves of pages up a file, and the writes they owe.
#include "storage/page_pool.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/pool_disk.h"
#include "storage/internal/pool_held.h"
#include "storage/internal/pool_reads.h"
#include "storage/internal/pool_slots.h"
#include "storage/internal/write_guard.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"

namespace storage {
namespace {

// Writes the file's changed pages in runs (one page at a time when batching
// is off).
void FlushFile(std::uint32_t file) {
  if (HeldFile* held = HeldOf(file)) FlushHeld(*held);
  std::vector<PoolSlot*> slots;
  for (PoolSlot* slot = FileSlots(file).changed; slot; slot = slot->changed_next) slots.push_back(slot);
  if (slots.empty()) return;
  if (slots.size() == 1 || !Pool().batching) {
    for (PoolSlot* slot : slots) {
      if (slot->changed) WriteToDisk(slot);
    }
    return;
  }
  std::sort(slots.begin(), slots.end(),
            [](const PoolSlot* a, const PoolSlot* b) { return a->page < b->page; });
  std::vector<PageToWrite> pages;
  pages.reserve(slots.size());
  for (PoolSlot* slot : slots) pages.push_back({slot->page, slot->data()});
  WritePageRuns(file, pages, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) MarkClean(Pool(), slots[i]);
  });
}

}  // namespace

FileNameId PoolFileId(const std::string& name) { return Engine().names.Intern(name); }

void ReadPageOf(FileNameId file, std::int32_t page_number, std::span<std::uint8_t, 512> out) {
  EndLentPages();
  if (HeldFile* held = HeldPageOf(file, page_number)) {
    std::memcpy(out.data(), HeldPageBytes(*held, page_number, "ReadPage"), kPageSize);
    return;
  }
  std::memcpy(out.data(), ReadOnlyPage(file, page_number), kPageSize);
}

LentPage PeekPage(FileNameId file, std::int32_t page_number) {
  EndLentPages();
  if (HeldFile* held = HeldPageOf(file, page_number))
    return Lend(HeldPageBytes(*held, page_number, "ReadPage"));
  return Lend(ReadOnlyPage(file, page_number));
}

LentPage PageInPoolOf(FileNameId file, std::int32_t page_number) {
  PoolSlot* slot = page_number < 0 ? nullptr : Find(file, page_number);
  return Lend(slot != nullptr ? slot->data() : nullptr);
}

void WritePageOf(FileNameId file, std::int32_t page_number, std::span<const std::uint8_t, 512> in) {
  EndLentPages();
  if (HeldFile* held = HeldPageOf(file, page_number)) {
    HeldWrite(*held, page_number, in.data());
    return;
  }
  WriteIntoPool(file, page_number, in.data());
}

void PatchPage(FileNameId file, std::int32_t page_number, std::size_t offset,
               std::span<const std::uint8_t> bytes) {
  EndLentPages();
  if (HeldFile* held = HeldPageOf(file, page_number)) {
    std::uint8_t* page = HeldPageBytes(*held, page_number, "ReadPage");
    std::memmove(page + std::min<std::size_t>(offset, kPageSize), bytes.data(),
                 std::min(bytes.size(), kPageSize - std::min<std::size_t>(offset, kPageSize)));
    HeldChanged(*held, static_cast<std::size_t>(page_number));
    return;
  }
  PoolSlot* slot = LoadedSlot(file, page_number);
  constexpr std::size_t kSize = kPageSize;
  std::size_t size = std::min(bytes.size(), kSize - std::min(offset, kSize));
  std::memmove(slot->data() + offset, bytes.data(), size);
  Changed(slot);
}

std::uint8_t* EditPage(FileNameId file, std::int32_t page_number) {
  EndLentPages();
#ifndef NDEBUG
  PagePoolState& pool = Pool();
  pool.edit_calls = pool.page_calls;
  pool.edit_file = file;
  pool.edit_page = page_number;
#endif
  if (HeldFile* held = HeldPageOf(file, page_number)) return HeldPageBytes(*held, page_number, "ReadPage");
  return LoadedSlot(file, page_number)->data();
}

void PageEdited(FileNameId file, std::int32_t page_number) {
  assert(Pool().edit_calls == Pool().page_calls && Pool().edit_file == file &&
         Pool().edit_page == page_number &&
         "PageEdited after another call into the pool, or of another page than EditPage's");
  EndLentPages();
  if (HeldFile* held = HeldPageOf(file, page_number)) {
    HeldChanged(*held, static_cast<std::size_t>(page_number));
    return;
  }
  PoolSlot* slot = Find(file, page_number);
  Touch(Engine(), slot);
  Changed(slot);
}

void WritePagesToDisk(FileNameId file, std::int32_t count,
                      const std::function<std::span<const std::uint8_t>(std::int32_t page)>& run) {
  EndLentPages();
  if (HeldOf(file)) HandBackHeld(file);  // only a move's hold can be there: the file is written whole
  PayOwed(file);
  for (PoolSlot* slot = FileSlots(file).slots; slot;) {
    PoolSlot* next = slot->file_next;
    if (slot->page < count) Free(slot);
    slot = next;
  }
  std::int32_t cleared = 0;
  while (cleared < count && GuardPageWrite(file, cleared)) ++cleared;
  for (std::int32_t first = 0; first < cleared;) {
    const std::span<const std::uint8_t> bytes = run(first);
    const std::int32_t pages =
        std::min<std::int32_t>(cleared - first, static_cast<std::int32_t>(bytes.size() / kPageSize));
    WritePagesAt(file, first, bytes.data(), static_cast<std::size_t>(pages));
    first += pages;
  }
  // A whole file written: its way to the disk starts while the next is made.
  if (cleared > 0 && GuardProtects(file)) {
    OpenUntypedFile(Engine().names.Name(file), kPageSize).file.StartWriteBack();
  }
}

void MarkScratchFile(const std::string& name) { FileSlots(PoolFileId(name)).scratch = true; }

void SetBatchLimit(std::size_t bytes) { Pool().batch_limit = bytes; }

std::size_t BatchLimit() {
  const PagePoolState& pool = Pool();
  return pool.batch_limit != 0 ? pool.batch_limit : std::size_t{pool.limit} * kPageSize / 2;
}

void ReadPage(const std::string& name, std::int32_t page_number, std::span<std::uint8_t, 512> page) {
  ReadPageOf(PoolFileId(name), page_number, page);
}

void WritePage(const std::string& name, std::int32_t page_number, std::span<const std::uint8_t, 512> page) {
  WritePageOf(PoolFileId(name), page_number, page);
}

bool PageExistsOf(FileNameId file, std::int32_t page_number) {
  if (page_number < 0) return false;
  if (HeldFile* held = HeldPageOf(file, page_number))
    return static_cast<std::size_t>(page_number) < held->size();
  if (Find(file, page_number) != nullptr) return true;
  if (Owes(file) && WithinDisk(file, std::int64_t{page_number} + 1)) return true;
  const std::string& name = Engine().names.Name(file);
  UntypedHandle handle = OpenUntypedFile(name, kPageSize);
  std::int64_t bytes = 0;
  CheckIo(handle.file.Size(&bytes), "PageExists", name, IoOperation::kSeek);
  return page_number < LengthOwed(file, bytes) / kPageSize;
}

bool PageExists(const std::string& name, std::int32_t page_number) {
  return PageExistsOf(PoolFileId(name), page_number);
}

void DropPage(const std::string& name, std::int32_t page_number) {
  EndLentPages();
  if (page_number < 0) return;
  std::uint32_t file = Engine().names.Intern(name);
  if (HeldOf(file)) HandBackHeld(file);
  PayOwed(file);
  if (PoolSlot* slot = Find(file, page_number)) {
    // An unwritten change lost: the file is what its disk copy holds.
    if (slot->changed) RaiseFileGeneration(file);
    Free(slot);
  }
}

void DropFilePages(const std::string& name) {
  EndLentPages();
  std::uint32_t file = Engine().names.Intern(name);
  if (HeldOf(file)) DropHeld(file);
  PayOwed(file);
  bool lost_changes = false;
  while (PoolSlot* slot = FileSlots(file).slots) {
    lost_changes = lost_changes || slot->changed;
    Free(slot);
  }
  // Pages that only repeat the disk (as after a flush) change nothing.
  if (lost_changes) RaiseFileGeneration(file);
}

void FlushFilePages(const std::string& name) {
  EndLentPages();
  FlushFile(Engine().names.Intern(name));
}

SaveFailure SaveAllPages() {
  EndLentPages();
  SaveFlush save;  // the journal: outside a step this is a save point
  if (SaveFailure failure = save.Begin()) return failure;
  // The files in the chain order of their first changed slot, each file's
  // pages written together.
  PagePoolState& pool = Pool();
  std::vector<PoolSlot*> firsts;
  for (std::uint32_t file : pool.changed_files) {
    PoolSlot* first = pool.files[file].changed;
    if (first == nullptr) continue;
    // A save the journal commits waits for nothing but the journal: the
    // pages of scratch files stay for a replacement to write (and their
    // many slots are not walked).
    if (GuardWritingCommit() && pool.files[file].scratch) continue;
    for (PoolSlot* slot = first->changed_next; slot; slot = slot->changed_next) {
      if (ChainOrder(slot, first)) first = slot;
    }
    firsts.push_back(first);
  }
  std::sort(firsts.begin(), firsts.end(), ChainOrder);
  std::vector<std::uint32_t> files;
  files.reserve(firsts.size());
  for (PoolSlot* slot : firsts) files.push_back(slot->file);
  for (std::uint32_t file : files) FlushFile(file);
  for (const std::unique_ptr<HeldFile>& held : pool.holds) FlushHeld(*held);
  // Every file is written now (but a commit's page that could not be); the
  // list starts again with those.
  std::vector<std::uint32_t> still;
  for (std::uint32_t file : pool.changed_files) {
    pool.files[file].listed = pool.files[file].changed != nullptr;
    if (pool.files[file].listed) still.push_back(file);
  }
  pool.changed_files = std::move(still);
  return save.End();
}

void FlushAllPages() {
  if (const SaveFailure failure = SaveAllPages(); failure && !failure.reported) {
    ReportIoError(kWriteToDiskRoutine, failure.file, IoOperation::kWrite, failure.code);
  }
}

void FlushAndDropFilePages(const std::string& name) {
  FlushFilePages(name);
  DropFilePages(name);
}

void SetPoolSize(std::uint16_t pages) {
  if (pages == 0) return;
  EndLentPages();
  PagePoolState& pool = Pool();
  if (pool.count > pages) {
    for (PoolSlot* slot : AllSlotsInChainOrder()) {
      if (pool.count <= pages) break;
      if (slot->changed) WriteToDisk(slot);
      Free(slot);
    }
    // Give the freed slots' memory back, once no touch names them.
    CompactTouches(pool);
    for (PoolSlot* slot : pool.spare) {
      pool.free_ids.push_back(slot->id);
      pool.slab[slot->id].reset();
    }
    pool.spare.clear();
  }
  pool.limit = pages;
}

void SetWriteThrough(bool on) { Pool().write_through = on; }

void SetBatching(bool on) { Pool().batching = on; }

bool BatchingOn() { return Pool().batching; }

bool GetWriteThrough() { return Pool().write_through; }

std::uint16_t PoolSlotCount() { return Pool().count; }

std::uint16_t PoolLimit() { return Pool().limit; }

bool PageInPool(const std::string& name, std::int32_t page_number) {
  if (page_number < 0) return false;
  const std::uint32_t file = Engine().names.Intern(name);
  if (HeldFile* held = HeldPageOf(file, page_number))
    return static_cast<std::size_t>(page_number) < held->size();
  return Find(file, page_number) != nullptr;
}

bool PageChanged(const std::string& name, std::int32_t page_number) {
  if (page_number < 0) return false;
  const std::uint32_t file = Engine().names.Intern(name);
  if (HeldFile* held = HeldPageOf(file, page_number)) {
    return static_cast<std::size_t>(page_number) < held->size() &&
           held->Changed(static_cast<std::size_t>(page_number));
  }
  PoolSlot* slot = Find(file, page_number);
  return slot != nullptr && slot->changed;
}

std::uint64_t FileContentStamp(const std::string& name) {
  static std::uint64_t clock = 0;  // over every engine of the process
  PagePoolState& pool = Pool();
  const std::uint32_t file = Engine().names.Intern(name);
  if (pool.files.size() <= file) pool.files.resize(file + 1);
  std::uint64_t& stamp = pool.files[file].content_stamp;
  if (stamp == 0) stamp = ++clock;
  return stamp;
}

std::uint64_t PoolDiskReads() { return Pool().stats.disk_reads; }

std::uint64_t PoolDiskWrites() { return Pool().stats.disk_writes; }

std::int64_t FilePageBound(const std::string& name) {
  std::int64_t bytes = 0;
  const std::uint32_t file = Engine().names.Intern(name);
  const std::int64_t on_disk =
      platform::FileSizeOf(name, &bytes) != 0 ? 0 : LengthOwed(file, bytes) / kPageSize + 1;
  if (HeldFile* held = HeldOf(file))
    return std::max<std::int64_t>(on_disk, static_cast<std::int64_t>(held->size()));
  return std::max(on_disk, FileSlots(file).page_bound);
}

}  // namespace storage
