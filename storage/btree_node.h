// One B-tree node page, its layout and the edits made to it.
//
// Node, one 512-byte page, little-endian, 32-bit fields signed:
//
//   offset  size  field
//   0       502   n entries of key length + 4 bytes, entry i (from 1) at
//                 (key length + 4) * (i - 1): a 4-byte number (a leaf's
//                 record number, an index node's child) and the key. An index
//                 node has one more 4-byte child after its entries, the last
//                 child; all bytes after that are zero.
//   502     4     previous node of the same level (0 = none)
//   506     4     next node of the same level (0 = none)
//   510     1     node type: 1 index node, 2 leaf
//   511     1     n, the number of entries
//
// A node holds at most M = 498 div (key length + 4) entries, so that M
// entries and the last child fit in the 502 bytes.
//
// The functions below read and write those fields on a page's bytes; every
// reader of nodes (the tree, the build, cardtool) goes through them. A
// NodeView reads a node page in place (a page the pool lends out, lent_page.h,
// valid until the pool's next call that may load, write or drop a page); a
// Node is a copy of a node page with its number, which the tree code edits
// and writes back.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "storage/byte_order.h"
#include "storage/lent_page.h"

namespace storage {

inline constexpr int kNodeEntriesSize = 502;
inline constexpr int kNodePrevOffset = 502;
inline constexpr int kNodeNextOffset = 506;
inline constexpr int kNodeTypeOffset = 510;
inline constexpr int kNodeCountOffset = 511;
inline constexpr int kEntryNumberSize = 4;  // an entry's number, before its key
static_assert(kNodeCountOffset + 1 == 512);

inline constexpr std::uint8_t kIndexNode = 1;
inline constexpr std::uint8_t kLeafNode = 2;

inline constexpr int NodeCapacity(int key_length) {
  return (kNodeEntriesSize - kEntryNumberSize) / (key_length + kEntryNumberSize);
}
inline constexpr int EntrySize(int key_length) { return key_length + kEntryNumberSize; }
// Where entry i (from 1) begins; entry n + 1 is an index node's last child.
inline constexpr int EntryOffset(int key_length, int i) { return EntrySize(key_length) * (i - 1); }

inline int NodeCount(const std::uint8_t* node) { return node[kNodeCountOffset]; }
inline void SetNodeCount(std::uint8_t* node, int n) { node[kNodeCountOffset] = static_cast<std::uint8_t>(n); }
inline std::uint8_t NodeType(const std::uint8_t* node) { return node[kNodeTypeOffset]; }
inline void SetNodeType(std::uint8_t* node, std::uint8_t type) { node[kNodeTypeOffset] = type; }
inline std::int32_t NodePrev(const std::uint8_t* node) { return GetI32(node + kNodePrevOffset); }
inline void SetNodePrev(std::uint8_t* node, std::int32_t n) { PutI32(node + kNodePrevOffset, n); }
inline std::int32_t NodeNext(const std::uint8_t* node) { return GetI32(node + kNodeNextOffset); }
inline void SetNodeNext(std::uint8_t* node, std::int32_t n) { PutI32(node + kNodeNextOffset, n); }

inline std::int32_t EntryNumber(const std::uint8_t* node, int key_length, int i) {
  return GetI32(node + EntryOffset(key_length, i));
}
inline void SetEntryNumber(std::uint8_t* node, int key_length, int i, std::int32_t number) {
  PutI32(node + EntryOffset(key_length, i), number);
}
inline const std::uint8_t* EntryKey(const std::uint8_t* node, int key_length, int i) {
  return node + EntryOffset(key_length, i) + kEntryNumberSize;
}
// An index node's last child, after its entries.
inline std::int32_t NodeLastChild(const std::uint8_t* node, int key_length) {
  return EntryNumber(node, key_length, NodeCount(node) + 1);
}
inline void SetNodeLastChild(std::uint8_t* node, int key_length, std::int32_t child) {
  SetEntryNumber(node, key_length, NodeCount(node) + 1, child);
}
// The bytes the entries take, with an index node's last child.
inline int NodeUsedBytes(const std::uint8_t* node, int key_length) {
  return EntrySize(key_length) * NodeCount(node) + (NodeType(node) == kLeafNode ? 0 : kEntryNumberSize);
}

// Inserts (number, key) as entry i (1 .. n + 1) into the node page `bytes`;
// later entries, and an index node's last child, move up. REQUIRES: n <
// capacity.
inline void InsertNodeEntry(std::uint8_t* bytes, int key_length, int i, std::int32_t number,
                            const std::uint8_t* key) {
  const int count = NodeCount(bytes);
  assert(count < NodeCapacity(key_length) && i >= 1 && i <= count + 1);
  const int from = EntryOffset(key_length, i);
  const int end = NodeUsedBytes(bytes, key_length);
  std::memmove(bytes + from + EntrySize(key_length), bytes + from, end - from);
  PutI32(bytes + from, number);
  std::memmove(bytes + from + kEntryNumberSize, key, key_length);
  SetNodeCount(bytes, count + 1);
}

// Moves the first `count` entries of the node page `full` to the empty node
// page `left`; the rest, with an index node's last child, move to the front
// of `full` and the bytes they leave become zero.
inline void MoveFirstNodeEntries(std::uint8_t* full, std::uint8_t* left, int key_length, int count) {
  const int moved = EntrySize(key_length) * count;
  const int end = NodeUsedBytes(full, key_length);
  std::memcpy(left, full, moved);
  SetNodeCount(left, count);
  std::memmove(full, full + moved, end - moved);
  std::memset(full + end - moved, 0, moved);
  SetNodeCount(full, NodeCount(full) - count);
}

// The read-only accessors both share; Self provides Data(), KeyLength() and number().
template <typename Self>
class NodeReader {
 public:
  int EntrySize() const { return storage::EntrySize(Me().KeyLength()); }
  int Count() const { return NodeCount(Me().Data()); }
  std::uint8_t Type() const { return NodeType(Me().Data()); }
  bool IsLeaf() const { return Type() == kLeafNode; }
  std::int32_t Prev() const { return NodePrev(Me().Data()); }
  std::int32_t Next() const { return NodeNext(Me().Data()); }
  // Entry i: its number (record or child) and its key.
  std::int32_t Number(int i) const { return EntryNumber(Me().Data(), Me().KeyLength(), i); }
  const std::uint8_t* Key(int i) const { return EntryKey(Me().Data(), Me().KeyLength(), i); }
  // An index node's last child, after its entries.
  std::int32_t LastChild() const { return NodeLastChild(Me().Data(), Me().KeyLength()); }

 private:
  const Self& Me() const { return static_cast<const Self&>(*this); }
};

class NodeView : public NodeReader<NodeView> {
 public:
  NodeView(std::int32_t number, int key_length, LentPage bytes)
      : number_(number), key_length_(key_length), bytes_(bytes) {}
  std::int32_t number() const { return number_; }
  // Checked as the lent page it is (lent_page.h).
  const std::uint8_t* Data() const { return bytes_.get(); }
  int KeyLength() const { return key_length_; }

 private:
  std::int32_t number_;
  int key_length_;
  LentPage bytes_;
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

  void SetPrev(std::int32_t n) { SetNodePrev(bytes_.data(), n); }
  void SetNext(std::int32_t n) { SetNodeNext(bytes_.data(), n); }
  void SetType(std::uint8_t type) { SetNodeType(bytes_.data(), type); }
  void SetKey(int i, const std::uint8_t* key) {
    std::memmove(bytes_.data() + EntryOffset(key_length_, i) + kEntryNumberSize, key, key_length_);
  }
  void SetLastChild(std::int32_t child) { SetNodeLastChild(bytes_.data(), key_length_, child); }

  // Inserts (number, key) as entry i (1 .. n + 1); later entries, and an
  // index node's last child, move up. REQUIRES: n < capacity.
  void InsertEntry(int i, std::int32_t number, const std::uint8_t* key) {
    InsertNodeEntry(bytes_.data(), key_length_, i, number, key);
  }

  // Removes entry i; later entries (and the last child) move down and the
  // freed bytes become zero.
  void RemoveEntry(int i) {
    const int size = EntrySize();
    const int from = EntryOffset(key_length_, i);
    const int end = NodeUsedBytes(bytes_.data(), key_length_);
    std::memmove(bytes_.data() + from, bytes_.data() + from + size, end - from - size);
    std::memset(bytes_.data() + end - size, 0, size);
    SetNodeCount(bytes_.data(), Count() - 1);
  }

  // Moves the first `count` entries to the (empty) node `left`; the rest,
  // with an index node's last child, move to the front here.
  void MoveFirstEntriesTo(Node& left, int count) {
    MoveFirstNodeEntries(bytes_.data(), left.bytes_.data(), key_length_, count);
  }

 private:
  std::int32_t number_ = 0;
  int key_length_ = 0;
  std::array<std::uint8_t, 512> bytes_{};
};

}  // namespace storage
