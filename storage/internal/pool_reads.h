// The page pool's read path. A page for reading comes from its slot; else,
// while a walk reads (SequentialReads, page_pool.h), from the walk's copy of
// its whole file or loaded together with the pages after it; else loaded
// alone. Only the pool's own files include this header.
#pragma once

#include <cstdint>

#include "storage/internal/engine_state.h"

namespace storage {

// The slot of a page, loaded if it is not in the pool (with the pages after
// it in a walk), and stamped.
PoolSlot* LoadedSlot(std::uint32_t file, std::int32_t page_number);
// A page for reading only: from the pool, else (in a walk) from the walk's
// copy of its file (entering the pool while it has free slots), else loaded
// into the pool.
const std::uint8_t* ReadOnlyPage(std::uint32_t file, std::int32_t page_number);

}  // namespace storage
