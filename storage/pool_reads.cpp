#include "storage/internal/pool_reads.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/pool_disk.h"
#include "storage/internal/pool_held.h"
#include "storage/internal/pool_slots.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

// Pool misses of a file in a walk before its whole file is read.
constexpr int kMissesBeforeCopy = 8;

// The walk's entry for the file, made (or made anew, for a new generation)
// as needed.
ScanCopy& CopyOf(PagePoolState& pool, std::uint32_t file) {
  const std::uint64_t generation = FileGeneration(file);
  for (ScanCopy& scan : pool.scans) {
    if (scan.file != file) continue;
    if (scan.generation != generation) scan = ScanCopy{file, generation, 0, false, false, {}, {}};
    return scan;
  }
  return pool.scans.emplace_back(ScanCopy{file, generation, 0, false, false, {}, {}});
}

// Makes the walk's copy of the whole file (`size` bytes): mapped, as one
// read of the file, or read where the system will not map it.
void MakeCopy(ScanCopy& copy, std::uint32_t file, std::size_t size) {
  const std::string& name = Engine().names.Name(file);
  {
    UntypedHandle handle = OpenUntypedFile(name, kPageSize);
    CheckIo(handle.file.Seek(0), kReadFromDisk, name, IoOperation::kSeek);
    const int mapped = copy.map.Map(handle.file, size, copy.whole);
    if (mapped == platform::kDosOk) {
      ++Pool().stats.disk_reads;
      return;
    }
    if (mapped != platform::kDosNotEnoughMemory) CheckIo(mapped, kReadFromDisk, name, IoOperation::kRead);
  }
  std::vector<std::uint8_t> bytes(size);
  ReadPagesAt(file, 0, bytes.data(), bytes.size(), bytes.size());
  copy.bytes = std::move(bytes);
}

// The page from the walk's copy of its file, or null (no copy, or not yet).
const std::uint8_t* ScanPage(std::uint32_t file, std::int32_t page_number) {
  PagePoolState& pool = Pool();
  if (page_number < 0) return nullptr;
  ScanCopy* copy = &CopyOf(pool, file);
  if (!copy->made()) {
    if (copy->refused || ++copy->misses <= kMissesBeforeCopy) return nullptr;
    if (Owes(file)) {
      // The owed writes reach the disk before it is copied; writing to the
      // file ends its entry (and may move the others), so it is taken again.
      PayOwed(file);
      copy = &CopyOf(pool, file);
    }
    const std::string& name = Engine().names.Name(file);
    std::int64_t size = 0;
    // All the walk's copies together stay within one batch's share.
    std::uint64_t copied = 0;
    for (const ScanCopy& scan : pool.scans) copied += scan.size();
    if (platform::FileSizeOf(name, &size) != 0 || size <= 0 || size % kPageSize != 0 ||
        static_cast<std::uint64_t>(size) + copied > BatchLimit()) {
      copy->refused = true;
      return nullptr;
    }
    MakeCopy(*copy, file, static_cast<std::size_t>(size));
  }
  const std::size_t at = static_cast<std::size_t>(page_number) * kPageSize;
  return at < copy->size() ? copy->data() + at : nullptr;
}

// The pages a read ahead takes at most, the page asked for included.
constexpr std::int32_t kReadAheadPages = 32;

// How many pages from `page_number` on one read should bring in: 1, or while
// a walk reads ahead, the run of pages not in the pool up to kReadAheadPages,
// as far as free slots reach (a read ahead never replaces a slot).
std::int32_t ReadRun(const PagePoolState& pool, std::uint32_t file, std::int32_t page_number) {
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
PoolSlot* ReadAhead(std::uint32_t file, std::int32_t page_number, std::int32_t run) {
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

}  // namespace

PoolSlot* LoadSlot(std::uint32_t file, std::int32_t page_number) {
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

const std::uint8_t* ReadPageSlowly(std::uint32_t file, std::int32_t page_number) {
  PagePoolState& pool = Pool();
  if (pool.read_ahead != 0 && pool.batching && page_number >= 0 && Find(pool, file, page_number) == nullptr) {
    // The walk's copy serves the page where it lies: the copy is the file
    // cache's own memory, and a pool filled with a walk's pages would only
    // hold them until the next walk maps the file again.
    if (const std::uint8_t* bytes = ScanPage(file, page_number)) return bytes;
  }
  return LoadSlot(file, page_number)->data();
}

LentPage PageAtHand(FileNameId file, std::int32_t page_number) {
  PagePoolState& pool = Pool();
  if (page_number < 0) return LentPage();
  if (HeldFile* held = HeldPageOf(file, page_number)) {
    const auto page = static_cast<std::size_t>(page_number);
    return Lend(page < held->size() ? held->at(page).bytes->bytes : nullptr);
  }
  if (PoolSlot* slot = Find(pool, file, page_number)) return Lend(slot->data());
  for (const ScanCopy& scan : pool.scans) {
    if (scan.file != file || scan.generation != FileGeneration(file)) continue;
    const std::size_t at = static_cast<std::size_t>(page_number) * kPageSize;
    return Lend(at < scan.size() ? scan.data() + at : nullptr);
  }
  return LentPage();
}

void WalkWholeFile(FileNameId file) {
  PagePoolState& pool = Pool();
  if (pool.read_ahead == 0) return;
  ScanCopy& copy = CopyOf(pool, file);
  if (copy.made()) return;
  copy.misses = std::max(copy.misses, kMissesBeforeCopy);
  copy.whole = true;
}

void WalkPartOfFile(FileNameId file) {
  PagePoolState& pool = Pool();
  if (pool.read_ahead == 0) return;
  ScanCopy& copy = CopyOf(pool, file);
  if (!copy.made()) copy.refused = true;
}

SequentialReads::SequentialReads() { ++Pool().read_ahead; }

SequentialReads::~SequentialReads() {
  if (!EngineExists()) return;
  EndLentPages();
  if (--Pool().read_ahead == 0) Pool().scans.clear();
}

}  // namespace storage
