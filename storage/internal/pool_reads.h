// The page pool's read path. A page for reading comes from its slot; else,
// while a walk reads (SequentialReads, page_pool.h), from the walk's copy of
// its whole file or loaded together with the pages after it; else loaded
// alone. Only the pool's own files include this header.
#pragma once

#include <cstdint>

#include "storage/internal/engine_state.h"
#include "storage/internal/pool_slots.h"

namespace storage {

// The slot of a page, loaded if it is not in the pool (with the pages after
// it in a walk), and stamped.
PoolSlot* LoadSlot(std::uint32_t file, std::int32_t page_number);
// A page for reading only: from the pool, else (in a walk) from the walk's
// copy of its file (without entering the pool), else loaded
// into the pool.
const std::uint8_t* ReadPageSlowly(std::uint32_t file, std::int32_t page_number);

// The same, with the page found in the pool (most page accesses) served
// here and everything else by the two above.
inline PoolSlot* LoadedSlot(std::uint32_t file, std::int32_t page_number) {
  StorageEngine& engine = Engine();
  PoolSlot* slot = page_number >= 0 ? Find(engine.pool, file, page_number) : nullptr;
  if (slot == nullptr) return LoadSlot(file, page_number);
  Touch(engine, slot);
  return slot;
}
inline const std::uint8_t* ReadOnlyPage(std::uint32_t file, std::int32_t page_number) {
  StorageEngine& engine = Engine();
  PoolSlot* slot = page_number >= 0 ? Find(engine.pool, file, page_number) : nullptr;
  if (slot == nullptr) return ReadPageSlowly(file, page_number);
  Touch(engine, slot);
  return slot->data();
}

}  // namespace storage
