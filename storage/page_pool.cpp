#include "storage/page_pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/engine_state.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"
#include "storage/pool_access.h"

namespace storage {
namespace {

constexpr int kChains = 199;
constexpr std::string_view kReadFromDisk = "ReadFromDisk";
constexpr std::string_view kWriteToDisk = "WriteToDisk";

PagePoolState& Pool() { return Engine().pool; }

PoolFile& FileSlots(std::uint32_t file) {
  PagePoolState& pool = Pool();
  if (pool.files.size() <= file) pool.files.resize(file + 1);
  return pool.files[file];
}

void LruUnlink(PagePoolState& pool, PoolSlot* slot) {
  (slot->lru_prev ? slot->lru_prev->lru_next : pool.lru_head) = slot->lru_next;
  (slot->lru_next ? slot->lru_next->lru_prev : pool.lru_tail) = slot->lru_prev;
  slot->lru_prev = slot->lru_next = nullptr;
}

void LruAppend(PagePoolState& pool, PoolSlot* slot) {
  slot->lru_prev = pool.lru_tail;
  slot->lru_next = nullptr;
  (pool.lru_tail ? pool.lru_tail->lru_next : pool.lru_head) = slot;
  pool.lru_tail = slot;
}

// Stamps the slot from the use clock; it becomes the most recently used.
inline void Touch(StorageEngine& engine, PoolSlot* slot) {
  slot->stamp = ++engine.use_clock;
  PagePoolState& pool = engine.pool;
  if (pool.lru_tail != slot) {
    LruUnlink(pool, slot);
    LruAppend(pool, slot);
  }
}

// The slot with the smallest stamp. REQUIRES: a slot is in use.
PoolSlot* LeastRecentlyUsed() { return Pool().lru_head; }

PoolSlot* NewSlot() {
  PagePoolState& pool = Pool();
  std::uint32_t id;
  if (!pool.free_ids.empty()) {
    id = pool.free_ids.back();
    pool.free_ids.pop_back();
  } else {
    id = static_cast<std::uint32_t>(pool.slab.size());
    pool.slab.emplace_back();
  }
  pool.slab[id] = std::make_unique<PoolSlot>();
  pool.slab[id]->id = id;
  return pool.slab[id].get();
}

// Enters a slot whose file and page are set.
void Link(PoolSlot* slot) {
  PagePoolState& pool = Pool();
  StorageEngine& engine = Engine();
  slot->chain = static_cast<std::uint16_t>(
      (static_cast<std::int64_t>(slot->page) + engine.names.CharSum(slot->file)) % kChains);
  slot->linked_at = ++pool.link_counter;
  slot->linked = true;
  pool.map.Insert(PageMap::Key(slot->file, slot->page), slot);
  PoolFile& file = FileSlots(slot->file);
  slot->file_prev = nullptr;
  slot->file_next = file.slots;
  if (file.slots) file.slots->file_prev = slot;
  file.slots = slot;
  file.page_bound = std::max<std::int64_t>(file.page_bound, std::int64_t{slot->page} + 1);
  LruAppend(pool, slot);
  ++pool.count;
}

void Unlink(PoolSlot* slot) {
  PagePoolState& pool = Pool();
  pool.map.Erase(PageMap::Key(slot->file, slot->page));
  PoolFile& file = FileSlots(slot->file);
  (slot->file_prev ? slot->file_prev->file_next : file.slots) = slot->file_next;
  if (slot->file_next) slot->file_next->file_prev = slot->file_prev;
  if (file.slots == nullptr) file.page_bound = 0;
  slot->linked = false;
  LruUnlink(pool, slot);
  --pool.count;
}

void Free(PoolSlot* slot) {
  Unlink(slot);
  Pool().spare.push_back(slot);
}

PoolSlot* Find(std::uint32_t file, std::int32_t page) {
  return Pool().map.Find(PageMap::Key(file, page));
}

void WriteToDisk(PoolSlot* slot) {
  const std::string& name = Engine().names.Name(slot->file);
  UntypedHandle handle = OpenUntypedFile(name, kPageSize);
  CheckIo(handle.file.Seek(std::int64_t{slot->page} * kPageSize), kWriteToDisk, name,
          IoOperation::kSeek);
  CheckIo(handle.file.Write(slot->data, kPageSize), kWriteToDisk, name, IoOperation::kWrite);
  slot->changed = false;
  ++Pool().stats.disk_writes;
}

// Fills a slot that is not yet in the pool; if the read fails the slot goes
// back to the spares as the report unwinds, so the pool never holds a
// half-read page.
void ReadFromDisk(std::uint32_t file, std::int32_t page, PoolSlot* slot) {
  const std::string& name = Engine().names.Name(file);
  UntypedHandle handle = OpenUntypedFile(name, kPageSize);
  CheckIo(handle.file.Seek(std::int64_t{page} * kPageSize), kReadFromDisk, name,
          IoOperation::kSeek);
  CheckIo(handle.file.ReadExact(slot->data, kPageSize), kReadFromDisk, name, IoOperation::kRead);
  slot->file = file;
  slot->page = page;
  slot->changed = false;
  ++Pool().stats.disk_reads;
}

// A slot for a page that is not in the pool, not yet entered; it goes back
// to the spares unless the caller keeps it. While the pool is below its
// limit and memory can be had, a spare or a new slot serves; otherwise the
// least recently used slot is written if changed and taken out. (With no
// slot at all and no memory, nothing can serve: the old reserve slot for
// that case is not kept, and the allocation failure ends the program.)
class FreshSlot {
 public:
  FreshSlot() {
    PagePoolState& pool = Pool();
    if (pool.count < pool.limit) {
      if (!pool.spare.empty()) {
        slot_ = pool.spare.back();
        pool.spare.pop_back();
        return;
      }
      try {
        slot_ = NewSlot();
        return;
      } catch (const std::bad_alloc&) {
        if (pool.count == 0) throw;
      }
    }
    PoolSlot* victim = LeastRecentlyUsed();
    if (victim->changed) WriteToDisk(victim);
    Unlink(victim);
    slot_ = victim;
  }
  ~FreshSlot() {
    if (slot_) Pool().spare.push_back(slot_);
  }
  FreshSlot(const FreshSlot&) = delete;
  FreshSlot& operator=(const FreshSlot&) = delete;

  PoolSlot* get() const { return slot_; }
  PoolSlot* release() { return std::exchange(slot_, nullptr); }

 private:
  PoolSlot* slot_ = nullptr;
};

// The old scan order: chains 0 to 198, each from its newest slot.
bool ChainOrder(const PoolSlot* a, const PoolSlot* b) {
  if (a->chain != b->chain) return a->chain < b->chain;
  return a->linked_at > b->linked_at;
}

std::vector<PoolSlot*> AllSlotsInChainOrder(bool changed_only) {
  std::vector<PoolSlot*> slots;
  for (const auto& owned : Pool().slab) {
    PoolSlot* slot = owned.get();
    if (slot && slot->linked && (!changed_only || slot->changed)) slots.push_back(slot);
  }
  std::sort(slots.begin(), slots.end(), ChainOrder);
  return slots;
}

void FlushFile(std::uint32_t file) {
  std::vector<PoolSlot*> slots;
  for (PoolSlot* slot = FileSlots(file).slots; slot; slot = slot->file_next) {
    if (slot->changed) slots.push_back(slot);
  }
  std::sort(slots.begin(), slots.end(), ChainOrder);
  for (PoolSlot* slot : slots) {
    if (slot->changed) WriteToDisk(slot);
  }
}

}  // namespace

namespace {

// The slot of a page, loaded if it is not in the pool, and stamped.
PoolSlot* LoadedSlot(FileId file, std::int32_t page_number) {
  StorageEngine& engine = Engine();
  if (page_number < 0) ReportDamage("ReadPage", engine.names.Name(file), kPageOutOfRange);
  PoolSlot* slot = engine.pool.map.Find(PageMap::Key(file, page_number));
  if (slot == nullptr) {
    FreshSlot fresh;
    ReadFromDisk(file, page_number, fresh.get());
    slot = fresh.release();
    Link(slot);
  }
  Touch(engine, slot);
  return slot;
}

void Changed(PoolSlot* slot) {
  slot->changed = true;
  if (Pool().write_through) WriteToDisk(slot);
}

}  // namespace

FileId PoolFileId(const std::string& name) { return Engine().names.Intern(name); }

const std::string& PoolFileName(FileId file) { return Engine().names.Name(file); }

void ReadPageOf(FileId file, std::int32_t page_number, std::span<std::uint8_t, 512> out) {
  std::memcpy(out.data(), LoadedSlot(file, page_number)->data, kPageSize);
}

const std::uint8_t* PeekPage(FileId file, std::int32_t page_number) {
  return LoadedSlot(file, page_number)->data;
}

void WritePageOf(FileId file, std::int32_t page_number, std::span<const std::uint8_t, 512> in) {
  if (page_number < 0) ReportDamage("WritePage", Engine().names.Name(file), kPageOutOfRange);
  PoolSlot* slot = Find(file, page_number);
  if (slot != nullptr) {
    std::memmove(slot->data, in.data(), kPageSize);
  } else {
    // The caller's bytes first: getting a slot may replace the very slot
    // they were read from.
    std::array<std::uint8_t, kPageSize> copy;
    std::memcpy(copy.data(), in.data(), kPageSize);
    FreshSlot fresh;
    fresh.get()->file = file;
    fresh.get()->page = page_number;
    slot = fresh.release();
    Link(slot);
    std::memcpy(slot->data, copy.data(), kPageSize);
  }
  Touch(Engine(), slot);
  Changed(slot);
}

void PatchPage(FileId file, std::int32_t page_number, std::size_t offset, std::span<const std::uint8_t> bytes) {
  PoolSlot* slot = LoadedSlot(file, page_number);
  constexpr std::size_t kSize = kPageSize;
  std::size_t size = std::min(bytes.size(), kSize - std::min(offset, kSize));
  std::memmove(slot->data + offset, bytes.data(), size);
  Changed(slot);
}

void ReadPage(const std::string& name, std::int32_t page_number, std::span<std::uint8_t, 512> page) {
  ReadPageOf(PoolFileId(name), page_number, page);
}

void WritePage(const std::string& name, std::int32_t page_number, std::span<const std::uint8_t, 512> page) {
  WritePageOf(PoolFileId(name), page_number, page);
}

bool PageExistsOf(FileId file, std::int32_t page_number) {
  if (page_number < 0) return false;
  if (Find(file, page_number) != nullptr) return true;
  const std::string& name = Engine().names.Name(file);
  UntypedHandle handle = OpenUntypedFile(name, kPageSize);
  std::int64_t bytes = 0;
  CheckIo(handle.file.Size(&bytes), "PageExists", name, IoOperation::kSeek);
  return page_number < bytes / kPageSize;
}

bool PageExists(const std::string& name, std::int32_t page_number) {
  return PageExistsOf(PoolFileId(name), page_number);
}

void DropPage(const std::string& name, std::int32_t page_number) {
  if (page_number < 0) return;
  std::uint32_t file = Engine().names.Intern(name);
  if (PoolSlot* slot = Find(file, page_number)) {
    // An unwritten change lost: the file is what its disk copy holds.
    if (slot->changed) RaiseFileGeneration(file);
    Free(slot);
  }
}

void DropFilePages(const std::string& name) {
  std::uint32_t file = Engine().names.Intern(name);
  bool lost_changes = false;
  while (PoolSlot* slot = FileSlots(file).slots) {
    lost_changes = lost_changes || slot->changed;
    Free(slot);
  }
  // Pages that only repeat the disk (as after a flush) change nothing.
  if (lost_changes) RaiseFileGeneration(file);
}

void FlushFilePages(const std::string& name) { FlushFile(Engine().names.Intern(name)); }

void FlushAllPages() {
  for (PoolSlot* slot : AllSlotsInChainOrder(true)) {
    if (slot->changed) FlushFile(slot->file);
  }
}

void FlushAndDropFilePages(const std::string& name) {
  FlushFilePages(name);
  DropFilePages(name);
}

void SetPoolSize(std::uint16_t pages) {
  if (pages == 0) return;
  PagePoolState& pool = Pool();
  if (pool.count > pages) {
    for (PoolSlot* slot : AllSlotsInChainOrder(false)) {
      if (pool.count <= pages) break;
      if (slot->changed) WriteToDisk(slot);
      Free(slot);
    }
    // Give the freed slots' memory back.
    for (PoolSlot* slot : pool.spare) {
      pool.free_ids.push_back(slot->id);
      pool.slab[slot->id].reset();
    }
    pool.spare.clear();
  }
  pool.limit = pages;
}

void SetWriteThrough(bool on) { Pool().write_through = on; }

bool GetWriteThrough() { return Pool().write_through; }

std::uint16_t PoolSlotCount() { return Pool().count; }

std::uint16_t PoolLimit() { return Pool().limit; }

bool PageInPool(const std::string& name, std::int32_t page_number) {
  return page_number >= 0 && Find(Engine().names.Intern(name), page_number) != nullptr;
}

bool PageChanged(const std::string& name, std::int32_t page_number) {
  if (page_number < 0) return false;
  PoolSlot* slot = Find(Engine().names.Intern(name), page_number);
  return slot != nullptr && slot->changed;
}

std::uint64_t PoolDiskReads() { return Pool().stats.disk_reads; }

std::uint64_t PoolDiskWrites() { return Pool().stats.disk_writes; }

std::int64_t FilePageBound(const std::string& name) {
  std::error_code error;
  auto bytes = std::filesystem::file_size(name, error);
  std::int64_t on_disk = error ? 0 : static_cast<std::int64_t>(bytes / kPageSize) + 1;
  return std::max(on_disk, FileSlots(Engine().names.Intern(name)).page_bound);
}

}  // namespace storage
