#include "storage/internal/pool_slots.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "storage/internal/pool_disk.h"
#include "storage/io_report.h"

namespace storage {
namespace {

constexpr int kChains = 199;

void Enter(PagePoolState& pool, PoolFile& file, PoolSlot* slot) {
  if (static_cast<std::uint32_t>(slot->page) >= static_cast<std::uint32_t>(kDirectPages)) {
    pool.map.Insert(PageMap::Key(slot->file, slot->page), slot);
    return;
  }
  auto page = static_cast<std::uint32_t>(slot->page);
  std::size_t chunk = page >> kChunkShift;
  if (file.chunks.size() <= chunk) file.chunks.resize(chunk + 1);
  if (!file.chunks[chunk]) file.chunks[chunk] = std::make_unique<PageChunk>();
  file.chunks[chunk]->slots[page & (kChunkPages - 1)] = slot;
  ++file.chunks[chunk]->used;
}

void Leave(PagePoolState& pool, PoolFile& file, PoolSlot* slot) {
  if (static_cast<std::uint32_t>(slot->page) >= static_cast<std::uint32_t>(kDirectPages)) {
    pool.map.Erase(PageMap::Key(slot->file, slot->page));
    return;
  }
  auto page = static_cast<std::uint32_t>(slot->page);
  std::unique_ptr<PageChunk>& chunk = file.chunks[page >> kChunkShift];
  chunk->slots[page & (kChunkPages - 1)] = nullptr;
  if (--chunk->used == 0) chunk.reset();
}

}  // namespace

void AddFileSlots(std::uint32_t file) { Pool().files.resize(file + 1); }

void CompactTouches(PagePoolState& pool) {
  std::vector<Touched>& touches = pool.touches;
  std::size_t kept = 0;
  for (std::size_t i = pool.touches_front; i < touches.size(); ++i) {
    if (Current(touches[i])) touches[kept++] = touches[i];
  }
  touches.resize(kept);
  pool.touches_front = 0;
}

void ListChanged(PagePoolState& pool, PoolSlot* slot) {
  slot->changed = true;
  PoolFile& file = pool.files[slot->file];
  slot->changed_prev = nullptr;
  slot->changed_next = file.changed;
  if (file.changed) file.changed->changed_prev = slot;
  file.changed = slot;
  if (!file.listed) {
    file.listed = true;
    pool.changed_files.push_back(slot->file);
  }
}

void MarkClean(PagePoolState& pool, PoolSlot* slot) {
  if (!slot->changed) return;
  slot->changed = false;
  PoolFile& file = pool.files[slot->file];
  (slot->changed_prev ? slot->changed_prev->changed_next : file.changed) = slot->changed_next;
  if (slot->changed_next) slot->changed_next->changed_prev = slot->changed_prev;
  slot->changed_prev = slot->changed_next = nullptr;
}

PoolSlot* LeastRecentlyUsed() {
  PagePoolState& pool = Pool();
  assert(pool.count > 0);
  std::vector<Touched>& touches = pool.touches;
  while (pool.touches_front < touches.size() && !Current(touches[pool.touches_front])) ++pool.touches_front;
  return touches[pool.touches_front].slot;
}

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
  try {
    auto slot = std::make_unique<PoolSlot>();
    slot->buffer.reset(new PageBuffer);  // always filled before it is read
    slot->id = id;
    pool.slab[id] = std::move(slot);
  } catch (...) {
    pool.free_ids.push_back(id);
    throw;
  }
  return pool.slab[id].get();
}

void Link(PoolSlot* slot) {
  PagePoolState& pool = Pool();
  StorageEngine& engine = Engine();
  slot->chain = static_cast<std::uint16_t>(
      (static_cast<std::int64_t>(slot->page) + engine.names.CharSum(slot->file)) % kChains);
  slot->linked_at = ++pool.link_counter;
  slot->linked = true;
  PoolFile& file = FileSlots(slot->file);
  Enter(pool, file, slot);
  slot->file_prev = nullptr;
  slot->file_next = file.slots;
  if (file.slots) file.slots->file_prev = slot;
  file.slots = slot;
  file.page_bound = std::max<std::int64_t>(file.page_bound, std::int64_t{slot->page} + 1);
  ++pool.count;
}

void Unlink(PoolSlot* slot) {
  PagePoolState& pool = Pool();
  MarkClean(pool, slot);
  PoolFile& file = FileSlots(slot->file);
  Leave(pool, file, slot);
  (slot->file_prev ? slot->file_prev->file_next : file.slots) = slot->file_next;
  if (slot->file_next) slot->file_next->file_prev = slot->file_prev;
  if (file.slots == nullptr) file.page_bound = 0;
  slot->linked = false;
  slot->stamp = 0;  // no touch carries it, even before the slot's next touch
  --pool.count;
}

void Free(PoolSlot* slot) {
  Unlink(slot);
  Pool().spare.push_back(slot);
}

// A record list's spill file (a scratch file, MarkScratchFile) fills the
// pool in page order and, once the pool is full, leaves it in that order,
// each page written as it goes: a browse list of a million cards made
// before the pool has its size took some 7,500 writes of one page. So a
// spill page goes to the disk with the changed pages after it that the
// pool holds, in one write; they stay in the pool, clean, and leave it
// later without a write. Only the bytes at the end of a flush count, and a
// spill file is no file the journal keeps.
void WriteLeavingSlot(PoolSlot* victim) {
  constexpr std::int32_t kRun = 64;
  PagePoolState& pool = Pool();
  if (!pool.batching || !FileSlots(victim->file).scratch) return WriteToDisk(victim);
  std::vector<PoolSlot*> run{victim};
  while (run.size() < std::size_t{kRun} && victim->page < std::numeric_limits<std::int32_t>::max() - kRun) {
    PoolSlot* next = Find(pool, victim->file, victim->page + static_cast<std::int32_t>(run.size()));
    if (next == nullptr || !next->changed) break;
    run.push_back(next);
  }
  if (run.size() == 1) return WriteToDisk(victim);
  std::vector<PageToWrite> pages;
  pages.reserve(run.size());
  for (PoolSlot* slot : run) pages.push_back({slot->page, slot->data()});
  WritePageRuns(victim->file, pages, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) MarkClean(pool, run[i]);
  });
}

void WriteToDisk(PoolSlot* slot) {
  // Rollback journal: the page's saved contents are durable first; after a
  // failure mid-change nothing more is written (the slot stays changed).
  if (WriteGuardedPage(slot->file, slot->page, slot->data())) MarkClean(Pool(), slot);
}

bool ChainOrder(const PoolSlot* a, const PoolSlot* b) {
  if (a->chain != b->chain) return a->chain < b->chain;
  return a->linked_at > b->linked_at;
}

std::vector<PoolSlot*> AllSlotsInChainOrder() {
  std::vector<PoolSlot*> slots;
  slots.reserve(Pool().count);
  for (const std::unique_ptr<PoolSlot>& owned : Pool().slab) {
    if (owned && owned->linked) slots.push_back(owned.get());
  }
  std::sort(slots.begin(), slots.end(), ChainOrder);
  return slots;
}

void WriteIntoSlot(std::uint32_t file, std::int32_t page_number, const std::uint8_t* in) {
  if (page_number < 0) ReportDamage("WritePage", Engine().names.Name(file), kPageOutOfRange);
  PoolSlot* slot = Find(file, page_number);
  if (slot != nullptr) {
    std::memmove(slot->data(), in, kPageSize);
  } else {
    // The caller's bytes first: getting a slot may replace the very slot
    // they were read from.
    std::array<std::uint8_t, kPageSize> copy;
    std::memcpy(copy.data(), in, kPageSize);
    FreshSlot fresh;
    fresh.get()->file = file;
    fresh.get()->page = page_number;
    slot = fresh.release();
    Link(slot);
    std::memcpy(slot->data(), copy.data(), kPageSize);
  }
  Touch(Engine(), slot);
  Changed(slot);
}

}  // namespace storage
