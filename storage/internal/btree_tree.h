// One operation on one index file: its parameter record in memory, node
// reads with their checks, descent and the guard against looping links.
// Shared by the index's update and query code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/btree_index.h"
#include "storage/btree_node.h"
#include "storage/index_keys.h"
#include "storage/internal/index_cache.h"
#include "storage/internal/pool_access.h"

namespace storage {

// A key of up to 255 bytes, zero after its key length.
using KeyBuffer = std::array<std::uint8_t, 256>;

// The node numbers from the root down. Trees are a few levels high, so the
// numbers live in place; a deeper (damaged) tree spills to the heap.
class Path {
 public:
  void push_back(std::int32_t n) {
    if (size_ < kInPlace) {
      in_place_[size_] = n;
    } else {
      more_.push_back(n);
    }
    ++size_;
  }
  std::size_t size() const { return size_; }
  std::int32_t operator[](std::size_t i) const { return i < kInPlace ? in_place_[i] : more_[i - kInPlace]; }
  std::int32_t back() const { return (*this)[size_ - 1]; }

 private:
  static constexpr std::size_t kInPlace = 24;
  std::array<std::int32_t, kInPlace> in_place_;
  std::vector<std::int32_t> more_;
  std::size_t size_ = 0;
};

class Tree {
 public:
  Tree(const std::string& name, std::string_view routine);

  const std::string& name() const { return name_; }
  FileNameId file() const { return file_; }
  int capacity() const { return capacity_; }
  int key_length() const { return p.key_length; }
  // The routine damage reports name from here on.
  void set_routine(std::string_view routine) { routine_ = routine; }
  // A new walk: the loop guard counts from zero again.
  void ResetSteps() { steps_ = 0; }
  // A new operation on the same tree (a batch of them): the loop guard
  // starts again, its limit to be taken from the file's size anew.
  void StartOperation(std::string_view routine) {
    routine_ = routine;
    steps_ = 0;
    step_limit_ = 1024;
    limit_from_file_ = false;
  }

  // The caller's key as key-length bytes; a text as a string key.
  KeyBuffer Key(std::span<const std::uint8_t> key) const;
  KeyBuffer TextKey(std::string_view text) const;

  int Compare(const std::uint8_t* a, const std::uint8_t* b) const {
    if (string_keys_) return CompareStrings(a, b);
    return CompareKeys(p.key_type, p.key_length, a, b);
  }
  // CompareStringKeys' order, given as the difference of the first
  // characters (or lengths) that differ: the searches' next step follows
  // from its sign without a branch on which key is greater.
  int CompareStrings(const std::uint8_t* a, const std::uint8_t* b) const {
    const int limit = p.key_length - 1;
    const int la = a[0] < limit ? a[0] : limit;
    const int lb = b[0] < limit ? b[0] : limit;
    const int common = la < lb ? la : lb;
    for (int i = 1; i <= common; ++i) {
      if (a[i] != b[i]) return int{a[i]} - int{b[i]};
    }
    return la - lb;
  }

  // Node n, checked (number, type, count): a copy to edit, or a view that
  // lasts until the next pool call.
  Node Read(std::int32_t number);
  NodeView View(std::int32_t number);
  void Write(const Node& node);
  // Node n where its page lies, checked as by View, to be changed there; the
  // change is told with Edited before the next pool call.
  std::uint8_t* Edit(std::int32_t number);
  void Edited(std::int32_t number) { PageEdited(file_, number); }
  // Node n as a view if it is a leaf in use (its bit set in the bitmap) with
  // a count within capacity; nothing, and no report, otherwise.
  std::optional<NodeView> LeafInUse(std::int32_t number);

  // The first entry whose key is not less than key (0 for an empty node,
  // n + 1 when all are less): before a run of equal keys, never inside it.
  template <typename N>
  int Position(const NodeReader<N>& node, const std::uint8_t* key) const {
    if (!string_keys_) {
      return PositionBy(node, [&](const std::uint8_t* a) { return Compare(a, key) < 0; });
    }
    // The key's own length is taken once for the whole search.
    const int limit = p.key_length - 1;
    const int lk = key[0] < limit ? key[0] : limit;
    return PositionBy(node, [=](const std::uint8_t* a) {
      const int la = a[0] < limit ? a[0] : limit;
      const int common = la < lk ? la : lk;
      for (int i = 1; i <= common; ++i) {
        if (a[i] != key[i]) return a[i] < key[i];
      }
      return la < lk;
    });
  }

  // Position with `less(a)` telling whether key a is less than the key.
  template <typename N, typename Less>
  static int PositionBy(const NodeReader<N>& node, Less less) {
    int n = node.Count();
    if (n == 0) return 0;
    if (!less(node.Key(1))) return 1;
    if (less(node.Key(n))) return n + 1;
    int lo = 1, hi = n;
    while (lo < hi - 1) {
      const int mid = (lo + hi) / 2;
      const bool below = less(node.Key(mid));
      lo = below ? mid : lo;
      hi = below ? hi : mid;
    }
    return hi;
  }

  template <typename N>
  std::int32_t ChildFor(const NodeReader<N>& node, const std::uint8_t* key) const {
    int position = Position(node, key);
    if (position == 0 || position == node.Count() + 1) return node.LastChild();
    return node.Number(position);
  }

  // The nodes from the root down to the leftmost leaf that can hold key.
  Path Descend(const std::uint8_t* key);
  // Counts one step of a walk over linked nodes; a walk longer than the file
  // has pages is a loop.
  void Step();

  // Writes the parameter record back (a record the page already holds is
  // left alone); while saves are deferred (a batch of operations), only at
  // SaveDeferred.
  void Save();
  void DeferSaves() { defer_saves_ = true; }
  void SaveDeferred() {
    defer_saves_ = false;
    if (save_pending_) Save();
  }
  [[noreturn]] void Damaged(int code) const;

  // The parameter record's fields, read from page 0 and written back by Save.
  IndexParams p;
  // The file's record-number cache during an update, else null. The tree
  // code tells it of every entry it adds, moves or removes.
  IndexCache* cache = nullptr;
  // The file's cache while it is not current, to be built should the update
  // need it (and then `cache`); else null.
  IndexCache* unbuilt_cache = nullptr;

 private:
  void CheckNode(const std::uint8_t* bytes) const;

  const std::string& name_;
  FileNameId file_;
  std::string_view routine_;
  int capacity_ = 0;
  bool string_keys_ = false;
  std::int64_t steps_ = 0;
  std::int64_t step_limit_ = 1024;
  bool limit_from_file_ = false;
  bool defer_saves_ = false;
  bool save_pending_ = false;
  // The fields as page 0 holds them (nothing else changes them while the
  // tree works on the file), so an unchanged record is not written again.
  IndexParams saved_;
};

// Checks the parameter fields a tree of this file depends on.
bool IndexParamsUsable(const IndexParams& p);

}  // namespace storage
