// The page pool's slot core: the slots, the lookup of a page's slot, the use
// stamps that pick the slot to replace, each file's changed slots, and a
// slot's own load from and write to the disk. The pool's other parts (the
// held file, the read path, the moves) and its interface build on it. Only
// the pool's own files include this header.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "storage/internal/engine_state.h"
#include "storage/internal/pool_disk.h"
#include "storage/lent_page.h"

namespace storage {

inline PagePoolState& Pool() { return Engine().pool; }

// A call that may load, write, move or drop a page ends every page lent
// before it (lent_page.h); checked builds count such calls.
inline void EndLentPages() {
#ifndef NDEBUG
  ++Pool().page_calls;
#endif
}
// The bytes lent from now until the next such call.
inline LentPage Lend(const std::uint8_t* bytes) {
#ifndef NDEBUG
  return LentPage(bytes, &Pool().page_calls);
#else
  return LentPage(bytes);
#endif
}

// The file's entry in the pool, made on first use.
void AddFileSlots(std::uint32_t file);
inline PoolFile& FileSlots(std::uint32_t file) {
  PagePoolState& pool = Pool();
  if (pool.files.size() <= file) AddFileSlots(file);
  return pool.files[file];
}

// The slot that holds the page, or null.
inline PoolSlot* Find(PagePoolState& pool, std::uint32_t file, std::int32_t page) {
  if (file >= pool.files.size()) return nullptr;
  if (static_cast<std::uint32_t>(page) < static_cast<std::uint32_t>(kDirectPages)) {
    const std::vector<std::unique_ptr<PageChunk>>& chunks = pool.files[file].chunks;
    std::size_t chunk = static_cast<std::uint32_t>(page) >> kChunkShift;
    if (chunk >= chunks.size() || !chunks[chunk]) return nullptr;
    return chunks[chunk]->slots[static_cast<std::uint32_t>(page) & (kChunkPages - 1)];
  }
  return pool.map.Find(PageMap::Key(file, page));
}

inline PoolSlot* Find(std::uint32_t file, std::int32_t page) { return Find(Pool(), file, page); }

// The touches queue (engine_state.h): an entry still counts while its slot
// is in use and carries its stamp.
inline bool Current(const Touched& touched) {
  return touched.slot->linked && touched.slot->stamp == touched.stamp;
}

// Keeps only the entries that count (Touch calls it once stale entries far
// outnumber the slots).
void CompactTouches(PagePoolState& pool);

// Stamps the slot from the use clock; it becomes the most recently used.
inline void Touch(StorageEngine& engine, PoolSlot* slot) {
  slot->stamp = ++engine.use_clock;
  PagePoolState& pool = engine.pool;
  std::vector<Touched>& touches = pool.touches;
  if (touches.size() > pool.touches_front && touches.back().slot == slot) {
    touches.back().stamp = slot->stamp;  // the newest entry already names it
    return;
  }
  touches.push_back(Touched{slot, slot->stamp});
  if (touches.size() - pool.touches_front > 4 * std::size_t{pool.count} + 64) CompactTouches(pool);
}

// The changed flag, with the file's list of changed slots kept in step.
void ListChanged(PagePoolState& pool, PoolSlot* slot);  // MarkChanged of a slot not yet changed
inline void MarkChanged(PagePoolState& pool, PoolSlot* slot) {
  pool.files[slot->file].content_stamp = 0;
  if (!slot->changed) ListChanged(pool, slot);
}
void MarkClean(PagePoolState& pool, PoolSlot* slot);

// The slot with the smallest stamp. REQUIRES: a slot is in use.
PoolSlot* LeastRecentlyUsed();
// A new slot, not yet in use (its page bytes not yet set).
PoolSlot* NewSlot();
// Enters a slot whose file and page are set; takes it out again; takes it
// out and keeps it as a spare.
void Link(PoolSlot* slot);
void Unlink(PoolSlot* slot);
void Free(PoolSlot* slot);

// Writes a changed slot's page to its file (unless the journal's write guard
// has halted writing: the slot then stays changed).
void WriteToDisk(PoolSlot* slot);
// Fills a slot that is not yet in the pool; if the read fails the slot goes
// back to the spares as the report unwinds, so the pool never holds a
// half-read page.
inline void ReadFromDisk(std::uint32_t file, std::int32_t page, PoolSlot* slot) {
  ReadPagesAt(file, page, slot->data(), kPageSize, kPageSize);
  slot->file = file;
  slot->page = page;
}

// The changed least recently used slot, written as it leaves the pool (a
// spill file's with the changed pages after it).
void WriteLeavingSlot(PoolSlot* victim);

// A slot for a page that is not in the pool, not yet entered; it goes back
// to the spares unless the caller keeps it. While the pool is below its
// limit and memory can be had, a spare or a new slot serves; otherwise the
// least recently used slot is written if changed and taken out. (With no
// slot at all and no memory, nothing can serve: the pool keeps no reserve
// slot for that case, and the allocation failure ends the program.)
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
    if (victim->changed) WriteLeavingSlot(victim);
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

// Chain order: chains 0 to 198, each from the slot linked into it last.
bool ChainOrder(const PoolSlot* a, const PoolSlot* b);
std::vector<PoolSlot*> AllSlotsInChainOrder();

// The slot's page has changed: it is marked so, and under write-through
// written at once.
inline void Changed(PoolSlot* slot) {
  PagePoolState& pool = Pool();
  MarkChanged(pool, slot);
  if (pool.write_through) WriteToDisk(slot);
}

// WritePage on a file that is not held: the whole page into the pool as
// changed; WriteIntoSlot does all of it, WriteIntoPool serves a page the
// pool holds (most writes) itself.
void WriteIntoSlot(std::uint32_t file, std::int32_t page, const std::uint8_t* in);
inline void WriteIntoPool(std::uint32_t file, std::int32_t page, const std::uint8_t* in) {
  PoolSlot* slot = page >= 0 ? Find(file, page) : nullptr;
  if (slot == nullptr) return WriteIntoSlot(file, page, in);
  std::memmove(slot->data(), in, kPageSize);
  Touch(Engine(), slot);
  Changed(slot);
}

}  // namespace storage
