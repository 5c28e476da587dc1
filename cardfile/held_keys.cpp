#include "cardfile/held_keys.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cardfile/packed_card.h"

namespace cardfile {

namespace {

struct KeySpot {
  std::size_t offset;    // of the key field in the card
  std::size_t capacity;  // its characters
};

// Where each index's key lies in a card.
const std::array<KeySpot, kIndexCount>& KeySpots() {
  static const std::array<KeySpot, kIndexCount> spots = [] {
    std::array<KeySpot, kIndexCount> table{};
    for (int i = 0; i < kIndexCount; ++i) {
      const IndexFile& file = IndexOf(static_cast<CardIndex>(i));
      table[static_cast<std::size_t>(i)] = {FieldOffset(file.key_field), file.key_length - 1u};
    }
    return table;
  }();
  return spots;
}

}  // namespace

void HeldKeys::Keep(std::size_t index, std::size_t characters, const std::uint8_t* text, std::size_t& used) {
  std::vector<std::uint8_t>& run = keys_[index];
  // The length byte and the characters up to the last one that is not zero.
  std::size_t kept = characters;
  while (kept > 0 && text[kept - 1] == 0) --kept;
  if (characters == 0) {
    run.push_back(0);
    used += 1;
    return;
  }
  std::array<std::uint8_t, 2 + 256> entry;
  entry[0] = static_cast<std::uint8_t>(kept + 1);
  entry[1] = static_cast<std::uint8_t>(characters);
  std::memcpy(entry.data() + 2, text, kept);
  run.insert(run.end(), entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(kept + 2));
  used += kept + 2;
}

bool HeldKeys::Took(std::int32_t record, std::size_t used, std::size_t limit) {
  if (used > limit) {
    Clear();
    return false;
  }
  records_.push_back(record);
  bytes_ = used;
  return true;
}

bool HeldKeys::Add(std::int32_t record, const Card& card, std::size_t limit) {
  if (!records_.empty() && record <= records_.back()) {
    Clear();
    return false;
  }
  const std::array<KeySpot, kIndexCount>& spots = KeySpots();
  std::size_t used = bytes_ + sizeof(std::int32_t);
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const std::uint8_t* field = card.bytes.data() + spots[i].offset;
    Keep(i, std::min<std::size_t>(field[0], spots[i].capacity), field + 1, used);
  }
  return Took(record, used, limit);
}

bool HeldKeys::AddPacked(std::int32_t record, std::span<const std::uint8_t> packed, std::size_t limit) {
  // Where the characters of the fields up to Tag (every key field) lie.
  constexpr std::size_t kFields = static_cast<std::size_t>(CardField::Tag) + 1;
  std::array<std::size_t, kFields> start{};
  std::array<std::size_t, kFields> characters{};
  std::size_t at = 0;
  for (std::size_t f = 0; f < kFields; ++f) {
    const std::size_t length = at < packed.size() ? packed[at] : packed.size();
    if (at + 1 + length > packed.size()) {
      // A record cut short: its missing characters come back as zeros.
      Card card;
      UnpackCard(packed, card);
      return Add(record, card, limit);
    }
    start[f] = at + 1;
    characters[f] = std::min<std::size_t>(length, FieldCapacity(static_cast<CardField>(f)));
    at += 1 + length;
  }
  if (!records_.empty() && record <= records_.back()) {
    Clear();
    return false;
  }
  std::size_t used = bytes_ + sizeof(std::int32_t);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const auto field = static_cast<std::size_t>(IndexOf(static_cast<CardIndex>(i)).key_field);
    Keep(i, characters[field], packed.data() + start[field], used);
  }
  return Took(record, used, limit);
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
  std::memcpy(key_.data(), run_.data() + at_ + 1, length);
  // Past the key only the bytes the last one took need clearing.
  if (length < last_length_) std::memset(key_.data() + length, 0, last_length_ - length);
  last_length_ = length;
  at_ += 1 + length;
  return {key_.data(), length_};
}

}  // namespace cardfile
