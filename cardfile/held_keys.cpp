#include "cardfile/held_keys.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cardfile {

bool HeldKeys::Add(std::int32_t record, const Card& card, std::size_t limit) {
  if (!records_.empty() && record <= records_.back()) {
    Clear();
    return false;
  }
  std::size_t used = bytes_ + sizeof(std::int32_t);
  for (int i = 0; i < kIndexCount; ++i) {
    const IndexFile& file = IndexOf(static_cast<CardIndex>(i));
    const std::uint8_t* field = card.FieldBytes(file.key_field);
    const std::size_t characters = std::min<std::size_t>(field[0], file.key_length - 1u);
    // The length byte and the characters up to the last one that is not zero.
    std::size_t length = characters;
    while (length > 0 && field[length] == 0) --length;
    length = characters == 0 ? 0 : length + 1;
    std::vector<std::uint8_t>& run = keys_[static_cast<std::size_t>(i)];
    const std::size_t at = run.size();
    run.resize(at + 1 + length);
    run[at] = static_cast<std::uint8_t>(length);
    if (length > 0) {
      run[at + 1] = static_cast<std::uint8_t>(characters);
      std::memcpy(run.data() + at + 2, field + 1, length - 1);
    }
    used += 1 + length;
  }
  if (used > limit) {
    Clear();
    return false;
  }
  records_.push_back(record);
  bytes_ = used;
  return true;
}

bool HeldKeys::Append(HeldKeys&& later, std::size_t limit) {
  if (later.records_.empty()) return true;
  if (records_.empty()) {
    if (later.bytes_ > limit) {
      Clear();
      later.Clear();
      return false;
    }
    *this = std::move(later);
    return true;
  }
  if (later.records_.front() <= records_.back() || bytes_ + later.bytes_ > limit) {
    Clear();
    later.Clear();
    return false;
  }
  records_.insert(records_.end(), later.records_.begin(), later.records_.end());
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    keys_[i].insert(keys_[i].end(), later.keys_[i].begin(), later.keys_[i].end());
  }
  bytes_ += later.bytes_;
  later.Clear();
  return true;
}

HeldKeys::Reader::Reader(const HeldKeys& keys, CardIndex index)
    : run_(keys.keys_[static_cast<std::size_t>(index)]), length_(IndexOf(index).key_length) {}

std::span<const std::uint8_t> HeldKeys::Reader::Next() {
  const std::size_t length = run_[at_];
  std::memset(key_.data(), 0, length_);
  std::memcpy(key_.data(), run_.data() + at_ + 1, length);
  at_ += 1 + length;
  return {key_.data(), length_};
}

}  // namespace cardfile
