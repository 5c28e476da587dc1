// A new index file made in memory from a batch of keys.
//
// An IndexBuild starts as the empty tree CreateIndex writes and takes pairs
// as InsertKey would enter them into that file, one after another: the same
// descents, splits, node numbers, bitmap pages and moves of the bitmap up
// the file, so its pages come out byte for byte as the file's would. It
// works on its own memory, touching neither the pool nor the disk, so
// builds of different files may run on different threads at once.
//
// WriteBuiltIndex then puts the pages into the file in runs of whole pages,
// as a flush of them as changed pages would write them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/btree_index.h"
#include "storage/btree_node.h"
#include "storage/internal/index_cache.h"

namespace storage {

class IndexBuild {
 public:
  // REQUIRES: a key length and key type CreateIndex accepts.
  IndexBuild(std::uint8_t key_length, std::uint8_t key_type);
  ~IndexBuild();
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;

  // Enters (key, record) as InsertKey does (the first key-length bytes of
  // `key` count; a shorter span is padded with zeros). REQUIRES: record is
  // not 0 and no entry of the build carries it yet (InsertKey's removal of
  // an equal pair then finds nothing).
  void Insert(std::int32_t record, std::span<const std::uint8_t> key);

  // Pages of the file so far and the memory they take.
  std::int32_t page_count() const { return pages_; }
  std::size_t held_bytes() const { return chunks_.size() * sizeof(Chunk); }
  // The memory the build may take once the next pair is entered: a pair
  // splits at most every node of its descent and the root, each new node
  // moving the bitmap up by at most 5 pages and adding one bitmap page.
  std::size_t BytesAfterNextInsert() const {
    const std::int64_t pages = pages_ + (static_cast<std::int64_t>(path_.size()) + 2) * 6;
    return static_cast<std::size_t>((pages + kChunkPages - 1) / kChunkPages) * sizeof(Chunk);
  }

  // Page p with the parameter record as it stands (as after a save of the
  // tree). REQUIRES: 0 <= p < page_count().
  const std::uint8_t* Page(std::int32_t p);

  // The bytes of page p and of the pages after it that lie next to it in
  // memory, with the parameter record as it stands.
  std::span<const std::uint8_t> Run(std::int32_t p);

  // The record-number cache of the entries so far, as the tree code would
  // have kept it while entering them, made here (on any thread) so that
  // WriteBuiltIndex need not; it takes about RecordCacheBytes().
  void MakeRecordCache();
  std::size_t RecordCacheBytes() const { return (static_cast<std::size_t>(most_record_) + 1) * 4; }

  // Pages are held in chunks of this many; a new build holds one.
  static constexpr int kChunkPages = 64;
  static constexpr std::size_t kFirstBytes = std::size_t{512} * kChunkPages;
  using Chunk = std::array<std::uint8_t, kFirstBytes>;

 private:
  std::uint8_t* At(std::int32_t p) { return chunks_[p / kChunkPages]->data() + (p % kChunkPages) * 512; }
  const std::uint8_t* At(std::int32_t p) const {
    return chunks_[p / kChunkPages]->data() + (p % kChunkPages) * 512;
  }
  // Makes the file at least `pages` long; new pages are zero.
  void Extend(std::int32_t pages);
  // A key with room after it for the comparisons' 8-byte reads.
  static constexpr std::size_t kKeyBuffer = 256 + 8;
  struct StringHead {
    std::uint64_t head;
    int length;
  };
  StringHead HeadOf(const std::uint8_t* key) const;
  static int CompareTails(const std::uint8_t* a, int la, const std::uint8_t* b, int lb);
  int Compare(const std::uint8_t* a, const std::uint8_t* b) const;
  int Compare(const std::uint8_t* a, const StringHead& head_b, const std::uint8_t* b) const;
  int Position(const std::uint8_t* node, const std::uint8_t* key) const;
  // The first of entries 1 .. n for which less(i) is false (n + 1 when
  // none), looked up as the tree code does: the first entry, the last,
  // then halves.
  template <typename Less>
  static int Search(int n, const Less& less) {
    if (!less(1)) return 1;
    if (less(n)) return n + 1;
    // The halves without a branch to guess wrong.
    int lo = 1, hi = n;
    while (lo < hi - 1) {
      const int mid = (lo + hi) / 2;
      const bool below = less(mid);
      lo = below ? mid : lo;
      hi = below ? hi : mid;
    }
    return hi;
  }

  std::int32_t AllocateNumber(std::int32_t number);
  void ShiftBitmap(std::int32_t count);
  std::int32_t NewNode(std::uint8_t type, std::int32_t prev, std::int32_t next);
  std::int32_t Split(std::int32_t full_number);
  std::int32_t InsertIntoLeaf(std::int32_t leaf, std::int32_t record, const std::uint8_t* key);
  std::int32_t InsertIntoIndex(std::int32_t node, std::int32_t child);

  IndexParams p_;
  int key_length_;
  int limit_;  // a string key's most characters
  int entry_size_;
  int capacity_;
  bool string_keys_;
  std::vector<Chunk*> chunks_;  // owned; the bitmap's pages in them stay zero
  // The bitmap's pages, bitmap_first to bitmap_last, kept apart so that its
  // moves up the file move no bytes.
  std::vector<std::uint8_t> bitmap_;
  std::uint8_t* BitmapPage(std::int32_t p) {
    return bitmap_.data() + static_cast<std::size_t>(p - p_.bitmap_first) * 512;
  }
  std::int32_t pages_ = 0;
  std::vector<std::int32_t> path_;  // the nodes of the last descent, root first
  std::int32_t most_record_ = 0;
  std::size_t pairs_ = 0;
  IndexCache record_cache_;
  std::size_t cached_pairs_ = 0;  // the pairs record_cache_ knows; 0: none made
#ifndef NDEBUG
  std::vector<bool> records_seen_;  // by record number, to check Insert's REQUIRES
#endif
  friend void WriteBuiltIndex(const std::string& name, IndexBuild& build);
};

// The memory all builds alive take together (any thread's).
std::size_t IndexBuildBytes();

// Writes the build as the index file `name` and makes the file's
// record-number cache know its entries. REQUIRES: the file is the empty
// index CreateIndex made, as the disk holds it (its pages flushed), with the
// build's key length and type; nothing else changes it meanwhile.
void WriteBuiltIndex(const std::string& name, IndexBuild& build);

}  // namespace storage
