// One B-tree node page and the edits made to it.
//
// A NodeView reads a node page in place (a page the pool lends out, valid
// until the next pool call); a Node is a copy of a node page with its number,
// which the tree code edits and writes back. Entries are counted from 1. The
// layout is described in btree_index.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "storage/byte_order.h"

namespace storage {

// Inserts (number, key) as entry i (1 .. n + 1) into the node page `bytes`;
// later entries, and an index node's last child, move up. REQUIRES: n <
// capacity.
inline void InsertNodeEntry(std::uint8_t* bytes, int key_length, int i, std::int32_t number,
                            const std::uint8_t* key) {
  const int size = key_length + 4;
  const int count = bytes[511];
  const int tail = bytes[510] == 2 ? 0 : 4;
  const int from = size * (i - 1);
  const int end = size * count + tail;
  std::memmove(bytes + from + size, bytes + from, end - from);
  PutI32(bytes + from, number);
  std::memmove(bytes + from + 4, key, key_length);
  bytes[511] = static_cast<std::uint8_t>(count + 1);
}

// The read-only accessors both share; Self provides Data(), KeyLength() and number().
template <typename Self>
class NodeReader {
 public:
  int EntrySize() const { return Me().KeyLength() + 4; }
  int Count() const { return Me().Data()[511]; }
  std::uint8_t Type() const { return Me().Data()[510]; }
  bool IsLeaf() const { return Type() == 2; }
  std::int32_t Prev() const { return GetI32(Me().Data() + 502); }
  std::int32_t Next() const { return GetI32(Me().Data() + 506); }
  // Entry i: its number (record or child) and its key.
  std::int32_t Number(int i) const { return GetI32(Me().Data() + EntrySize() * (i - 1)); }
  const std::uint8_t* Key(int i) const { return Me().Data() + EntrySize() * (i - 1) + 4; }
  // An index node's last child, after its entries.
  std::int32_t LastChild() const { return GetI32(Me().Data() + EntrySize() * Count()); }

 private:
  const Self& Me() const { return static_cast<const Self&>(*this); }
};

class NodeView : public NodeReader<NodeView> {
 public:
  NodeView(std::int32_t number, int key_length, const std::uint8_t* bytes)
      : number_(number), key_length_(key_length), bytes_(bytes) {}
  std::int32_t number() const { return number_; }
  const std::uint8_t* Data() const { return bytes_; }
  int KeyLength() const { return key_length_; }

 private:
  std::int32_t number_;
  int key_length_;
  const std::uint8_t* bytes_;
};

class Node : public NodeReader<Node> {
 public:
  Node() = default;
  Node(std::int32_t number, int key_length) : number_(number), key_length_(key_length) {}

  std::int32_t number() const { return number_; }
  const std::uint8_t* Data() const { return bytes_.data(); }
  int KeyLength() const { return key_length_; }
  std::array<std::uint8_t, 512>& bytes() { return bytes_; }
  const std::array<std::uint8_t, 512>& bytes() const { return bytes_; }

  void SetPrev(std::int32_t n) { PutI32(bytes_.data() + 502, n); }
  void SetNext(std::int32_t n) { PutI32(bytes_.data() + 506, n); }
  void SetType(std::uint8_t type) { bytes_[510] = type; }
  void SetKey(int i, const std::uint8_t* key) {
    std::memmove(bytes_.data() + EntrySize() * (i - 1) + 4, key, key_length_);
  }

  // Inserts (number, key) as entry i (1 .. n + 1); later entries, and an
  // index node's last child, move up. REQUIRES: n < capacity.
  void InsertEntry(int i, std::int32_t number, const std::uint8_t* key) {
    InsertNodeEntry(bytes_.data(), key_length_, i, number, key);
  }

  // Removes entry i; later entries (and the last child) move down and the
  // freed bytes become zero.
  void RemoveEntry(int i) {
    int size = EntrySize();
    int from = size * (i - 1);
    int end = size * Count() + Tail();
    std::memmove(bytes_.data() + from, bytes_.data() + from + size, end - from - size);
    std::memset(bytes_.data() + end - size, 0, size);
    bytes_[511] = static_cast<std::uint8_t>(Count() - 1);
  }

  // Moves the first `count` entries to the (empty) node `left`; the rest,
  // with an index node's last child, move to the front here.
  void MoveFirstEntriesTo(Node& left, int count) {
    int size = EntrySize();
    int moved = size * count;
    int end = size * Count() + Tail();
    std::memcpy(left.bytes_.data(), bytes_.data(), moved);
    left.bytes_[511] = static_cast<std::uint8_t>(count);
    std::memmove(bytes_.data(), bytes_.data() + moved, end - moved);
    std::memset(bytes_.data() + end - moved, 0, moved);
    bytes_[511] = static_cast<std::uint8_t>(Count() - count);
  }

 private:
  int Tail() const { return IsLeaf() ? 0 : 4; }

  std::int32_t number_ = 0;
  int key_length_ = 0;
  std::array<std::uint8_t, 512> bytes_{};
};

}  // namespace storage
