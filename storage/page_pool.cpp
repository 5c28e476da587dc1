#include "storage/page_pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/journal_hooks.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/pool_disk.h"
#include "storage/io_report.h"
#include "storage/journal.h"
#include "storage/open_file_table.h"

namespace storage {
namespace {

constexpr int kChains = 199;
constexpr std::string_view kReadFromDisk = "ReadFromDisk";

PagePoolState& Pool() { return Engine().pool; }

PoolFile& FileSlots(std::uint32_t file) {
  PagePoolState& pool = Pool();
  if (pool.files.size() <= file) pool.files.resize(file + 1);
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

PoolSlot* Find(std::uint32_t file, std::int32_t page) { return Find(Pool(), file, page); }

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

// The touches queue (engine_state.h): an entry still counts while its slot
// is in use and carries its stamp.
inline bool Current(const Touched& touched) {
  return touched.slot->linked && touched.slot->stamp == touched.stamp;
}

// Keeps only the entries that count (Touch calls it once stale entries far
// outnumber the slots).
void CompactTouches(PagePoolState& pool) {
  std::vector<Touched>& touches = pool.touches;
  std::size_t kept = 0;
  for (std::size_t i = pool.touches_front; i < touches.size(); ++i) {
    if (Current(touches[i])) touches[kept++] = touches[i];
  }
  touches.resize(kept);
  pool.touches_front = 0;
}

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
void MarkChanged(PagePoolState& pool, PoolSlot* slot) {
  pool.files[slot->file].content_stamp = 0;
  if (slot->changed) return;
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

// The slot with the smallest stamp. REQUIRES: a slot is in use.
PoolSlot* LeastRecentlyUsed() {
  PagePoolState& pool = Pool();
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

// Enters a slot whose file and page are set.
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

// Pool misses of a file in a walk before its whole file is read.
constexpr int kMissesBeforeCopy = 8;

// The page from the walk's copy of its file, or null (no copy, or not yet).
const std::uint8_t* ScanPage(std::uint32_t file, std::int32_t page_number) {
  PagePoolState& pool = Pool();
  if (page_number < 0) return nullptr;
  ScanCopy* copy = nullptr;
  for (ScanCopy& scan : pool.scans) {
    if (scan.file == file) copy = &scan;
  }
  const std::uint64_t generation = FileGeneration(file);
  if (copy == nullptr) {
    pool.scans.push_back(ScanCopy{file, generation, 0, false, {}});
    copy = &pool.scans.back();
  } else if (copy->generation != generation) {
    *copy = ScanCopy{file, generation, 0, false, {}};
  }
  if (copy->bytes.empty()) {
    if (copy->refused || ++copy->misses <= kMissesBeforeCopy) return nullptr;
    PayOwed(file);
    const std::string& name = Engine().names.Name(file);
    std::int64_t size = 0;
    // All the walk's copies together stay within one batch's share.
    std::uint64_t copied = 0;
    for (const ScanCopy& scan : pool.scans) copied += scan.bytes.size();
    if (platform::FileSizeOf(name, &size) != 0 || size <= 0 || size % kPageSize != 0 ||
        static_cast<std::uint64_t>(size) + copied > BatchLimit()) {
      copy->refused = true;
      return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    ReadPagesAt(file, 0, bytes.data(), bytes.size(), bytes.size());
    copy->bytes = std::move(bytes);
  }
  const std::size_t at = static_cast<std::size_t>(page_number) * kPageSize;
  return at < copy->bytes.size() ? copy->bytes.data() + at : nullptr;
}

// A page for reading only: from the pool, else (in a walk) from the walk's
// copy of its file (entering the pool while it has free slots), else loaded
// into the pool.
const std::uint8_t* ReadOnlyPage(std::uint32_t file, std::int32_t page_number);

void WriteToDisk(PoolSlot* slot) {
  // Rollback journal: the page's saved contents are durable first; after a
  // failure mid-change nothing more is written (the slot stays changed).
  if (WriteGuardedPage(slot->file, slot->page, slot->data())) MarkClean(Pool(), slot);
}

// Fills a slot that is not yet in the pool; if the read fails the slot goes
// back to the spares as the report unwinds, so the pool never holds a
// half-read page.
void ReadFromDisk(std::uint32_t file, std::int32_t page, PoolSlot* slot) {
  ReadPagesAt(file, page, slot->data(), kPageSize, kPageSize);
  slot->file = file;
  slot->page = page;
}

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

// Chain order: chains 0 to 198, each from the slot linked into it last.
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

void FlushHeld(HeldFile& held);
HeldFile* HeldOf(std::uint32_t file);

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

// ---- The held file ----------------------------------------------------------

HeldFile* HeldOf(std::uint32_t file) {
  HeldFile* held = Pool().held.get();
  return held != nullptr && held->file == file ? held : nullptr;
}

// The pages' bytes and the array (whose gap holds no pages).
std::size_t HeldBytesOf(const HeldFile& held) {
  return held.size() * sizeof(PageBuffer) + held.pages.size() * sizeof(HeldPage);
}

// Writes the held file's changed pages.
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

// Inserts `count` pages at logical page `at`, zero and (when `changed`)
// changed; the pages from `at` on move up.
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

// The page's bytes, as ReadFromDisk would give them: a page beyond the end
// of the file is a short read.
[[noreturn]] void HeldPageMissing(const HeldFile& held, std::int32_t page_number, std::string_view routine) {
  const std::string& name = Engine().names.Name(held.file);
  if (page_number < 0) ReportDamage(routine, name, kPageOutOfRange);
  CheckIo(platform::kDosShortRead, kReadFromDisk, name, IoOperation::kRead);
  ReportDamage(routine, name, kPageOutOfRange);  // not reached: the report ends the program
}

inline std::uint8_t* HeldPageBytes(HeldFile& held, std::int32_t page_number, std::string_view routine) {
  const auto page = static_cast<std::size_t>(page_number);
  if (page_number < 0 || page >= held.size()) HeldPageMissing(held, page_number, routine);
  return held.at(page).bytes->bytes;
}

// A change of a held page: with write-through on it goes to the disk at once.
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

// Ends the hold, its changed pages going into the pool as changed pages.
void HandBackHeld() {
  std::unique_ptr<HeldFile> held = std::move(Pool().held);
  for (std::size_t p = 0; p < held->size(); ++p) {
    if (held->Changed(p))
      WritePageOf(held->file, static_cast<std::int32_t>(p),
                  std::span<const std::uint8_t, 512>(held->at(p).bytes->bytes, kPageSize));
  }
}

// Ends the hold without writing; true when changes were lost.
bool DropHeld() {
  std::unique_ptr<HeldFile> held = std::move(Pool().held);
  bool lost = false;
  for (std::size_t p = 0; p < held->size() && !lost; ++p) lost = held->Changed(p);
  if (lost) RaiseFileGeneration(held->file);
  return lost;
}

}  // namespace

namespace {

// The pages a read ahead takes at most, the page asked for included.
constexpr std::int32_t kReadAheadPages = 32;

// How many pages from `page_number` on one read should bring in: 1, or while
// a walk reads ahead, the run of pages not in the pool up to kReadAheadPages,
// as far as free slots reach (a read ahead never replaces a slot).
std::int32_t ReadRun(const PagePoolState& pool, FileNameId file, std::int32_t page_number) {
  if (pool.read_ahead == 0 || !pool.batching || pool.write_through || pool.count + 1 >= pool.limit) return 1;
  const std::int32_t room = std::min<std::int32_t>(kReadAheadPages, pool.limit - pool.count);
  std::int32_t run = 1;
  while (run < room && page_number < std::numeric_limits<std::int32_t>::max() - run &&
         Find(const_cast<PagePoolState&>(pool), file, page_number + run) == nullptr) {
    ++run;
  }
  return run;
}

// Reads pages `page_number` .. + run - 1 in one call into new slots, as far
// as the file reaches; the page asked for must come whole (else error 100).
// The pages after it are stamped before it, so it is the most recently used.
PoolSlot* ReadAhead(FileNameId file, std::int32_t page_number, std::int32_t run) {
  StorageEngine& engine = Engine();
  std::vector<std::uint8_t>& block = engine.pool.read_block;
  block.resize(static_cast<std::size_t>(run) * kPageSize);
  const std::size_t got = ReadPagesAt(file, page_number, block.data(), block.size(), kPageSize);
  const auto pages = static_cast<std::int32_t>(got / kPageSize);
  for (std::int32_t i = 1; i < pages; ++i) {
    PoolSlot* extra = nullptr;
    PagePoolState& pool = engine.pool;
    if (!pool.spare.empty()) {
      extra = pool.spare.back();
      pool.spare.pop_back();
    } else {
      try {
        extra = NewSlot();
      } catch (const std::bad_alloc&) {
        break;  // the page asked for still gets its slot below
      }
    }
    std::memcpy(extra->data(), block.data() + static_cast<std::size_t>(i) * kPageSize, kPageSize);
    extra->file = file;
    extra->page = page_number + i;
    Link(extra);
    Touch(engine, extra);
  }
  FreshSlot fresh;
  std::memcpy(fresh.get()->data(), block.data(), kPageSize);
  fresh.get()->file = file;
  fresh.get()->page = page_number;
  PoolSlot* slot = fresh.release();
  Link(slot);
  return slot;
}

// The slot of a page, loaded if it is not in the pool, and stamped.
PoolSlot* LoadedSlot(FileNameId file, std::int32_t page_number) {
  StorageEngine& engine = Engine();
  if (page_number < 0) ReportDamage("ReadPage", engine.names.Name(file), kPageOutOfRange);
  PoolSlot* slot = Find(engine.pool, file, page_number);
  if (slot == nullptr) {
    const std::int32_t run = ReadRun(engine.pool, file, page_number);
    if (Owes(file) && !WithinDisk(file, std::int64_t{page_number} + run)) PayOwed(file);
    if (run > 1) {
      slot = ReadAhead(file, page_number, run);
    } else {
      FreshSlot fresh;
      ReadFromDisk(file, page_number, fresh.get());
      slot = fresh.release();
      Link(slot);
    }
  }
  Touch(engine, slot);
  return slot;
}

const std::uint8_t* ReadOnlyPage(std::uint32_t file, std::int32_t page_number) {
  PagePoolState& pool = Pool();
  if (pool.read_ahead != 0 && pool.batching && page_number >= 0 && Find(pool, file, page_number) == nullptr) {
    if (const std::uint8_t* bytes = ScanPage(file, page_number)) {
      // A full pool keeps what it holds; with room the page goes in as if
      // read, so that the next walk finds it there.
      if (pool.count + 1 >= pool.limit) return bytes;
      FreshSlot fresh;
      std::memcpy(fresh.get()->data(), bytes, kPageSize);
      fresh.get()->file = file;
      fresh.get()->page = page_number;
      PoolSlot* slot = fresh.release();
      Link(slot);
      Touch(Engine(), slot);
      return slot->data();
    }
  }
  return LoadedSlot(file, page_number)->data();
}

void Changed(PoolSlot* slot) {
  PagePoolState& pool = Pool();
  MarkChanged(pool, slot);
  if (pool.write_through) WriteToDisk(slot);
}

}  // namespace

FileNameId PoolFileId(const std::string& name) { return Engine().names.Intern(name); }

void ReadPageOf(FileNameId file, std::int32_t page_number, std::span<std::uint8_t, 512> out) {
  if (HeldFile* held = HeldOf(file)) {
    std::memcpy(out.data(), HeldPageBytes(*held, page_number, "ReadPage"), kPageSize);
    return;
  }
  std::memcpy(out.data(), ReadOnlyPage(file, page_number), kPageSize);
}

const std::uint8_t* PeekPage(FileNameId file, std::int32_t page_number) {
  if (HeldFile* held = HeldOf(file)) return HeldPageBytes(*held, page_number, "ReadPage");
  return ReadOnlyPage(file, page_number);
}

const std::uint8_t* PageInPoolOf(FileNameId file, std::int32_t page_number) {
  PoolSlot* slot = page_number < 0 ? nullptr : Find(file, page_number);
  return slot != nullptr ? slot->data() : nullptr;
}

void WritePageOf(FileNameId file, std::int32_t page_number, std::span<const std::uint8_t, 512> in) {
  if (HeldFile* held = HeldOf(file)) {
    HeldWrite(*held, page_number, in.data());
    return;
  }
  if (page_number < 0) ReportDamage("WritePage", Engine().names.Name(file), kPageOutOfRange);
  PoolSlot* slot = Find(file, page_number);
  if (slot != nullptr) {
    std::memmove(slot->data(), in.data(), kPageSize);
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
    std::memcpy(slot->data(), copy.data(), kPageSize);
  }
  Touch(Engine(), slot);
  Changed(slot);
}

void PatchPage(FileNameId file, std::int32_t page_number, std::size_t offset,
               std::span<const std::uint8_t> bytes) {
  if (HeldFile* held = HeldOf(file)) {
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
  if (HeldFile* held = HeldOf(file)) return HeldPageBytes(*held, page_number, "ReadPage");
  return LoadedSlot(file, page_number)->data();
}

void PageEdited(FileNameId file, std::int32_t page_number) {
  if (HeldFile* held = HeldOf(file)) {
    HeldChanged(*held, static_cast<std::size_t>(page_number));
    return;
  }
  PoolSlot* slot = Find(file, page_number);
  Touch(Engine(), slot);
  Changed(slot);
}

bool ShiftPagesInPool(FileNameId file, std::int32_t first, std::int32_t last, std::int32_t count,
                      bool may_owe) {
  StorageEngine& engine = Engine();
  PagePoolState& pool = engine.pool;
  if (HeldFile* held = HeldOf(file)) {
    // Pages that run to the end of the file move up without being moved in
    // memory: zero pages go in below them. Any other run takes the loop.
    if (!pool.shift_in_pool || pool.write_through || count < 1 || first < 0 || last < first ||
        static_cast<std::size_t>(last) + 1 != held->size() ||
        std::int64_t{last} + count > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    InsertHeldPages(*held, static_cast<std::size_t>(first), static_cast<std::size_t>(count), true);
    held->changed_from = std::min(held->changed_from, static_cast<std::size_t>(first));
    return true;
  }
  if (!pool.shift_in_pool || pool.write_through || count < 1 || first < 0 || last < first ||
      std::int64_t{last} + count > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  for (std::int32_t p = first; p <= last; ++p) {
    if (Find(pool, file, p) == nullptr) return false;
  }
  // Target pages above the run that are not in the pool take new slots;
  // they must come without replacing any slot, as the loop's would.
  std::int32_t above = std::max(last, first + count - 1);
  std::size_t needed = 0;
  for (std::int64_t q = std::int64_t{above} + 1; q <= std::int64_t{last} + count; ++q) {
    if (Find(pool, file, static_cast<std::int32_t>(q)) == nullptr) ++needed;
  }
  if (pool.count + needed > pool.limit) return false;
  std::vector<PoolSlot*> fresh;
  // Slots not used (should the forced write below fail) go back to the spares.
  struct GiveBack {
    PagePoolState& pool;
    std::vector<PoolSlot*>& slots;
    ~GiveBack() {
      for (PoolSlot* slot : slots) pool.spare.push_back(slot);
    }
  } give_back{pool, fresh};
  try {
    fresh.reserve(needed);
    while (fresh.size() < needed) {
      if (!pool.spare.empty()) {
        fresh.push_back(pool.spare.back());
        pool.spare.pop_back();
      } else {
        fresh.push_back(NewSlot());
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The highest new page's write is owed when the caller allows it.
  const bool owe = may_owe && CanOweWrite(file);
  if (owe) {
    try {
      AddOwed(file, last + count, std::make_unique<PageBuffer>());  // its bytes are set below
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // The loop, step by step: read page p (its stamp is overwritten below, so
  // only the clock moves), write it as page p + count, write zeros as page p.
  for (std::int32_t p = last; p >= first; --p) {
    PoolSlot* from = Find(pool, file, p);
    ++engine.use_clock;
    std::int32_t q = p + count;
    PoolSlot* to = Find(pool, file, q);
    if (to == nullptr) {
      to = fresh.back();
      fresh.pop_back();
      to->file = file;
      to->page = q;
      Link(to);
    }
    if (p == last) {
      std::memcpy(to->data(), from->data(), kPageSize);
      Touch(engine, to);
      if (owe) {
        // The loop's write of the highest new page, owed: the page stays
        // changed, its bytes kept for the write.
        MarkChanged(pool, to);
        std::memcpy(OwedBytes(file, q).bytes, to->data(), kPageSize);
      } else {
        // The forced write-through of the highest new page; like the loop's,
        // it is not put back should the write fail.
        bool saved = pool.write_through;
        pool.write_through = true;
        Changed(to);
        pool.write_through = saved;
      }
      std::memset(from->data(), 0, kPageSize);
    } else {
      // Page q above the run holds bytes to be replaced; one inside the run
      // was zeroed by its own step, so the exchange leaves page p zero.
      std::swap(from->buffer, to->buffer);
      if (q > last) std::memset(from->data(), 0, kPageSize);
      Touch(engine, to);
      MarkChanged(pool, to);
    }
    Touch(engine, from);
    MarkChanged(pool, from);
  }
  return true;
}

void SetShiftInPool(bool on) { Pool().shift_in_pool = on; }

void PayOwedWrites(FileNameId file) { PayOwed(file); }

void DiscardOwedWrites(FileNameId file) { DiscardOwed(file); }

bool CanOweWrite(FileNameId file) {
  PagePoolState& pool = Pool();
  if (pool.write_through || HeldOf(file) != nullptr) return false;
  const bool in_journal = JournalSyncsFile(file);
  // After a halt the write at once is refused as well: nothing is written.
  if (in_journal && JournalHalted()) return false;
  // Writes owed before the journal's protection began or ended go first.
  if (Owes(file) && OwedInJournal(file) != in_journal) PayOwed(file);
  if (Owes(file)) return true;
  // The first owed write: the disk's length is taken now.
  std::int64_t bytes = 0;
  if (OpenUntypedFile(Engine().names.Name(file), kPageSize).file.Size(&bytes) != platform::kDosOk)
    return false;
  StartOwing(file, bytes / kPageSize, in_journal);
  return true;
}

void OweWrite(FileNameId file, std::int32_t page) {
  PoolSlot* slot = Find(file, page);
  auto bytes = std::make_unique<PageBuffer>();
  std::memcpy(bytes->bytes, slot->data(), kPageSize);
  AddOwed(file, page, std::move(bytes));
}

void PayAllOwedWrites() {
  for (std::uint32_t file = 0; file < Pool().files.size(); ++file) PayOwed(file);
}

void WritePagesToDisk(FileNameId file, std::int32_t count,
                      const std::function<std::span<const std::uint8_t>(std::int32_t page)>& run) {
  PayOwed(file);
  for (PoolSlot* slot = FileSlots(file).slots; slot;) {
    PoolSlot* next = slot->file_next;
    if (slot->page < count) Free(slot);
    slot = next;
  }
  std::int32_t cleared = 0;
  while (cleared < count && JournalBeforePageWrite(file, cleared)) ++cleared;
  for (std::int32_t first = 0; first < cleared;) {
    const std::span<const std::uint8_t> bytes = run(first);
    const std::int32_t pages =
        std::min<std::int32_t>(cleared - first, static_cast<std::int32_t>(bytes.size() / kPageSize));
    WritePagesAt(file, first, bytes.data(), static_cast<std::size_t>(pages));
    first += pages;
  }
  // A whole file written: its way to the disk starts while the next is made.
  if (cleared > 0 && JournalSyncsFile(file)) {
    OpenUntypedFile(Engine().names.Name(file), kPageSize).file.StartWriteBack();
  }
}

SequentialReads::SequentialReads() { ++Pool().read_ahead; }

SequentialReads::~SequentialReads() {
  if (!EngineExists()) return;
  if (--Pool().read_ahead == 0) Pool().scans.clear();
}

void SetBatchLimit(std::size_t bytes) { Pool().batch_limit = bytes; }

std::size_t BatchLimit() {
  const PagePoolState& pool = Pool();
  return pool.batch_limit != 0 ? pool.batch_limit : std::size_t{pool.limit} * kPageSize / 2;
}

void ForEachChangedPage(FileNameId file, const std::function<void(std::int32_t page)>& visit) {
  if (HeldFile* held = HeldOf(file)) {
    for (std::size_t p = 0; p < held->size(); ++p) {
      if (held->Changed(p)) visit(static_cast<std::int32_t>(p));
    }
  }
  if (file >= Pool().files.size()) return;
  for (PoolSlot* slot = Pool().files[file].changed; slot; slot = slot->changed_next) visit(slot->page);
}

void ReadPage(const std::string& name, std::int32_t page_number, std::span<std::uint8_t, 512> page) {
  ReadPageOf(PoolFileId(name), page_number, page);
}

void WritePage(const std::string& name, std::int32_t page_number, std::span<const std::uint8_t, 512> page) {
  WritePageOf(PoolFileId(name), page_number, page);
}

bool PageExistsOf(FileNameId file, std::int32_t page_number) {
  if (page_number < 0) return false;
  if (HeldFile* held = HeldOf(file)) return static_cast<std::size_t>(page_number) < held->size();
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
  if (page_number < 0) return;
  std::uint32_t file = Engine().names.Intern(name);
  if (HeldOf(file)) HandBackHeld();
  PayOwed(file);
  if (PoolSlot* slot = Find(file, page_number)) {
    // An unwritten change lost: the file is what its disk copy holds.
    if (slot->changed) RaiseFileGeneration(file);
    Free(slot);
  }
}

void DropFilePages(const std::string& name) {
  std::uint32_t file = Engine().names.Intern(name);
  if (HeldOf(file)) DropHeld();
  PayOwed(file);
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
  SaveFlushScope save_flush;  // rollback journal: outside a step this is a save point
  // The files in the chain order of their first changed slot, each file's
  // pages written together.
  PagePoolState& pool = Pool();
  std::vector<PoolSlot*> firsts;
  for (std::uint32_t file : pool.changed_files) {
    PoolSlot* first = pool.files[file].changed;
    if (first == nullptr) continue;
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
  if (pool.held) FlushHeld(*pool.held);
  // Every file is written now; the list starts again.
  for (std::uint32_t file : pool.changed_files) pool.files[file].listed = false;
  pool.changed_files.clear();
  JournalSavePoint();
}

void FlushAndDropFilePages(const std::string& name) {
  FlushFilePages(name);
  DropFilePages(name);
}

void SetPoolSize(std::uint16_t pages) {
  if (pages == 0) return;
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
  if (HeldFile* held = HeldOf(file)) return static_cast<std::size_t>(page_number) < held->size();
  return Find(file, page_number) != nullptr;
}

bool PageChanged(const std::string& name, std::int32_t page_number) {
  if (page_number < 0) return false;
  const std::uint32_t file = Engine().names.Intern(name);
  if (HeldFile* held = HeldOf(file)) {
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

FileHold::FileHold(const std::string& name, std::size_t limit) : file_(PoolFileId(name)), limit_(limit) {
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
  if (mine_ && EngineExists() && HeldOf(file_)) DropHeld();
}

bool FileHold::held() const { return mine_ && HeldOf(file_) != nullptr; }

void FileHold::KeepWithin() {
  if (!held()) return;
  if (HeldBytesOf(*Pool().held) > limit_) End();
}

void FileHold::End() {
  if (held()) HandBackHeld();
  mine_ = false;
}

std::size_t HeldBytes() { return Pool().held ? HeldBytesOf(*Pool().held) : 0; }

}  // namespace storage
