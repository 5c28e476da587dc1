#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos_error.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/pool_disk.h"
#include "storage/internal/pool_held.h"
#include "storage/internal/pool_slots.h"
#include "storage/internal/write_guard.h"
#include "storage/open_file_table.h"

namespace storage {

bool ShiftPagesInPool(FileNameId file, std::int32_t first, std::int32_t last, std::int32_t count,
                      bool may_owe) {
  assert(count >= 1);
  EndLentPages();
  StorageEngine& engine = Engine();
  PagePoolState& pool = engine.pool;
  if (HeldFile* held = HeldOf(file)) return ShiftHeldPages(*held, first, last, count);
  if (StartMoveHold(file, first, last)) return ShiftHeldPages(*HeldOf(file), first, last, count);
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

void PayOwedWrites(FileNameId file) {
  EndLentPages();
  PayOwed(file);
}

void DiscardOwedWrites(FileNameId file) { DiscardOwed(file); }

bool CanOweWrite(FileNameId file) {
  EndLentPages();
  PagePoolState& pool = Pool();
  if (pool.write_through || HeldOf(file) != nullptr) return false;
  const bool in_journal = GuardProtects(file);
  // After a halt the write at once is refused as well: nothing is written.
  if (in_journal && GuardHalted()) return false;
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
  EndLentPages();
  PoolSlot* slot = Find(file, page);
  auto bytes = std::make_unique<PageBuffer>();
  std::memcpy(bytes->bytes, slot->data(), kPageSize);
  AddOwed(file, page, std::move(bytes));
}

void PayAllOwedWrites() {
  EndLentPages();
  for (std::uint32_t file = 0; file < Pool().files.size(); ++file) PayOwed(file);
}

}  // namespace storage
