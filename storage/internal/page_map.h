// The pool's lookup table from (file, page) to its slot.
//
// Open addressing with linear probing over a power-of-two array, and deletion
// by shifting later entries back, so no tombstones pile up. Keys are
// (file id << 32 | page); the pool never asks for more than 65535 slots.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace storage {

struct PoolSlot;

class PageMap {
 public:
  PageMap() : cells_(64) {}

  static std::uint64_t Key(std::uint32_t file, std::int32_t page) {
    return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint32_t>(page);
  }

  PoolSlot* Find(std::uint64_t key) const {
    std::size_t mask = cells_.size() - 1;
    for (std::size_t i = Home(key) & mask;; i = (i + 1) & mask) {
      const Cell& cell = cells_[i];
      if (cell.slot == nullptr) return nullptr;
      if (cell.key == key) return cell.slot;
    }
  }

  // REQUIRES: key is not in the map.
  void Insert(std::uint64_t key, PoolSlot* slot) {
    assert(Find(key) == nullptr);
    if ((size_ + 1) * 2 > cells_.size()) Grow();
    Place(key, slot);
    ++size_;
  }

  void Erase(std::uint64_t key) {
    std::size_t mask = cells_.size() - 1;
    std::size_t i = Home(key) & mask;
    while (cells_[i].slot != nullptr && cells_[i].key != key) i = (i + 1) & mask;
    if (cells_[i].slot == nullptr) return;
    // Shift back every later entry of the run that may move into the hole.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & mask; cells_[j].slot != nullptr; j = (j + 1) & mask) {
      std::size_t home = Home(cells_[j].key) & mask;
      bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        cells_[hole] = cells_[j];
        hole = j;
      }
    }
    cells_[hole] = Cell{};
    --size_;
  }

  void Clear() {
    cells_.assign(64, Cell{});
    size_ = 0;
  }

 private:
  struct Cell {
    std::uint64_t key = 0;
    PoolSlot* slot = nullptr;
  };

  static std::size_t Home(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32);
  }

  void Place(std::uint64_t key, PoolSlot* slot) {
    std::size_t mask = cells_.size() - 1;
    std::size_t i = Home(key) & mask;
    while (cells_[i].slot != nullptr) i = (i + 1) & mask;
    cells_[i] = Cell{key, slot};
  }

  void Grow() {
    std::vector<Cell> old;
    old.swap(cells_);
    cells_.assign(old.size() * 2, Cell{});
    for (const Cell& cell : old) {
      if (cell.slot != nullptr) Place(cell.key, cell.slot);
    }
  }

  std::vector<Cell> cells_;
  std::size_t size_ = 0;
};

}  // namespace storage
