// The keys of many cards in all fourteen indexes, held in memory in record
// order: the index rebuild fills its indexes from them, and the import makes
// them from each card as it stores it, so that the rebuild after it need not
// read those cards again.
//
// Each index keeps its keys back to back, each as a length byte and its
// bytes without the trailing zeros (the zeros come back when the key is
// handed out), so a card costs about its text and fourteen bytes, plus four
// for its record number. A key is the card's key field as CARD.DAT gives it
// back: its length byte (at most the capacity), that many characters, zeros
// after them; a card in memory may hold other bytes after its characters,
// which its stored record drops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cardfile/card.h"

namespace cardfile {

class HeldKeys {
 public:
  // Keeps the keys of `card` under `record`. False, holding nothing from
  // then on, when the keys would take more than `limit` bytes or the record
  // is not above every record held.
  bool Add(std::int32_t record, const Card& card, std::size_t limit);
  // The same for a card in its stored form (cardfile::PackCard).
  bool AddPacked(std::int32_t record, std::span<const std::uint8_t> packed, std::size_t limit);
  // Keeps the keys of `later` after its own, taking them. False, holding
  // nothing, under the same conditions as Add.
  bool Append(HeldKeys&& later, std::size_t limit);

  // Holds nothing (again).
  void Clear() { *this = HeldKeys(); }

  // The bytes the keys take, as counted against the limit.
  std::size_t bytes() const { return bytes_; }
  const std::vector<std::int32_t>& records() const { return records_; }

  // Hands out the keys of one index in record order.
  class Reader {
   public:
    Reader(const HeldKeys& keys, CardIndex index);
    void Skip(std::size_t count) {
      for (; count > 0; --count) at_ += 1 + run_[at_];
    }
    // REQUIRES: fewer keys handed out and skipped than records held.
    std::span<const std::uint8_t> Next();

   private:
    const std::vector<std::uint8_t>& run_;
    std::size_t length_;
    std::size_t at_ = 0;
    std::size_t last_length_ = 0;  // the bytes the last key handed out took
    std::array<std::uint8_t, 256> key_{};
  };

 private:
  // Keeps the key of one index: its field's length byte and characters.
  void Keep(std::size_t index, std::size_t characters, const std::uint8_t* text, std::size_t& used);
  // The keys of `record` are in, the keys then taking `used` bytes: false,
  // holding nothing, when that passes `limit`.
  bool Took(std::int32_t record, std::size_t used, std::size_t limit);

  std::vector<std::int32_t> records_;
  std::array<std::vector<std::uint8_t>, kIndexCount> keys_;
  std::size_t bytes_ = 0;
};

}  // namespace cardfile
