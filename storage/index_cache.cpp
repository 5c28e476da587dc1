#include "storage/internal/index_cache.h"

#include <cassert>
namespace storage {

void IndexCache::StartEmpty(std::uint64_t generation) {
  state_ = State::kExact;
  generation_ = generation;
  slots_.clear();
}

void IndexCache::Reserve(std::int32_t record) {
  if (record > 0) slots_.reserve(static_cast<std::size_t>(record) + 1);
}

void IndexCache::Refuse() {
  state_ = State::kRefused;
  slots_.clear();
  slots_.shrink_to_fit();
}

void IndexCache::Forget() {
  state_ = State::kUnknown;
  slots_.clear();
  slots_.shrink_to_fit();
}

int IndexCache::Count(std::int32_t record) const {
  assert(exact());
  std::int32_t slot = InRange(record) ? Slot(record) : 0;
  return slot > 0 ? 1 : -slot;
}

std::int32_t IndexCache::Leaf(std::int32_t record) const {
  assert(exact());
  std::int32_t slot = InRange(record) ? Slot(record) : 0;
  return slot > 0 ? slot : 0;
}

void IndexCache::Added(std::int32_t record, std::int32_t leaf) {
  if (!exact()) return;
  if (!InRange(record)) {
    Refuse();
    return;
  }
  if (static_cast<std::size_t>(record) >= slots_.size()) slots_.resize(static_cast<std::size_t>(record) + 1);
  std::int32_t& slot = slots_[record];
  slot = slot == 0 ? leaf : -(Count(record) + 1);
}

void IndexCache::Moved(std::int32_t record, std::int32_t leaf) {
  if (!exact()) return;
  if (Count(record) == 0) {
    Forget();  // an entry the cache did not know of
    return;
  }
  // The record's only entry is now known to lie here.
  if (Count(record) == 1) slots_[record] = leaf;
}

void IndexCache::Removed(std::int32_t record) {
  if (!exact()) return;
  int count = Count(record);
  if (count == 0) {
    Forget();
    return;
  }
  // With one entry left, which leaf holds it is not known.
  slots_[record] = count == 1 ? 0 : -(count - 1);
}

}  // namespace storage
