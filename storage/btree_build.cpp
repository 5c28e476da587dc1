#include "storage/btree_build.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/byte_order.h"
#include "storage/index_keys.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/pool_access.h"
#include "storage/page_file.h"

namespace storage {
namespace {

std::atomic<std::size_t> g_build_bytes{0};

// The chunks of builds gone, kept while any build lives: builds on
// different threads then take each other's memory again instead of each
// thread's allocator keeping its own.
std::mutex g_spare_mutex;
std::vector<std::unique_ptr<IndexBuild::Chunk>> g_spare;

// A zero chunk.
IndexBuild::Chunk* TakeChunk() {
  {
    std::lock_guard<std::mutex> lock(g_spare_mutex);
    if (!g_spare.empty()) {
      IndexBuild::Chunk* chunk = g_spare.back().release();
      g_spare.pop_back();
      chunk->fill(0);
      return chunk;
    }
  }
  return new IndexBuild::Chunk{};
}

}  // namespace

IndexBuild::IndexBuild(std::uint8_t key_length, std::uint8_t key_type)
    : key_length_(key_length),
      limit_(key_length - 1),
      entry_size_(EntrySize(key_length)),
      capacity_(NodeCapacity(key_length)),
      string_keys_(key_type == kKeyString || key_type == kKeyString12) {
  assert(key_length >= 1 && key_length <= kMaxKeyLength && KeyTypeWidth(key_type) != 0 &&
         key_length >= KeyTypeWidth(key_type));
  // The file CreateIndex writes: the parameter record, the root (an index
  // node whose last child is the empty leaf), the leaf, the bitmap.
  Extend(4);
  SetNodeType(At(1), kIndexNode);
  SetNodeLastChild(At(1), key_length, 2);
  SetNodeType(At(2), kLeafNode);
  bitmap_.assign(512, 0);
  SetBitmapBit(bitmap_.data(), BitmapBitOf(1));
  SetBitmapBit(bitmap_.data(), BitmapBitOf(2));
  p_.key_length = key_length;
  p_.key_type = key_type;
  const std::span<std::uint8_t> record(At(0), kIndexParamsSize);
  WriteVersionText(record);
  EncodeIndexParams(p_, record);
}

IndexBuild::~IndexBuild() {
  std::lock_guard<std::mutex> lock(g_spare_mutex);
  for (Chunk* chunk : chunks_) g_spare.emplace_back(chunk);
  if ((g_build_bytes -= held_bytes()) == 0) g_spare.clear();
}

std::size_t IndexBuildBytes() { return g_build_bytes; }

void IndexBuild::Extend(std::int32_t pages) {
  while (static_cast<std::int64_t>(chunks_.size()) * kChunkPages < pages) {
    chunks_.reserve(chunks_.size() + 1);
    chunks_.push_back(TakeChunk());
    g_build_bytes += sizeof(Chunk);
  }
  pages_ = std::max(pages_, pages);
}

namespace {

std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The first `count` bytes from p (at most 8) as a big-endian number, the
// rest of its bytes zero.
std::uint64_t Head(const std::uint8_t* p, int count) {
  return count >= 8 ? LoadBigEndian64(p) : LoadBigEndian64(p) & ~(~std::uint64_t{0} >> (8 * count));
}

}  // namespace

// A string key's first seven characters as the top bytes of a number and
// its length (8 for any longer) as the lowest, so that two keys compare as
// their numbers do unless both are equal and say 8. Reads 8 bytes from
// key + 1: within a node page, the caller's padded key or a separator's.
[[gnu::always_inline]] inline IndexBuild::StringHead IndexBuild::HeadOf(const std::uint8_t* key) const {
  const int length = key[0] < limit_ ? key[0] : limit_;
  std::uint64_t head = LoadBigEndian64(key + 1);
  head &= length >= 7 ? ~std::uint64_t{0xFF} : ~(~std::uint64_t{0} >> (8 * length));
  return {head | static_cast<std::uint64_t>(length < 8 ? length : 8), length};
}

// Two string keys whose heads are equal and say 8: the characters from the
// eighth on, eight at a time, then the lengths.
[[gnu::noinline]] int IndexBuild::CompareTails(const std::uint8_t* a, int la, const std::uint8_t* b, int lb) {
  const int common = la < lb ? la : lb;
  for (int i = 8; i <= common; i += 8) {
    const int count = common - i + 1;
    const std::uint64_t x = Head(a + i, count);
    const std::uint64_t y = Head(b + i, count);
    if (x != y) return x < y ? -1 : 1;
  }
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Inline in the searches; the tails stay out of line.
[[gnu::always_inline]] inline int IndexBuild::Compare(const std::uint8_t* a, const StringHead& head_b,
                                                      const std::uint8_t* b) const {
  const StringHead head_a = HeadOf(a);
  if (head_a.head != head_b.head) return head_a.head < head_b.head ? -1 : 1;
  if (head_a.length < 8) return 0;
  return CompareTails(a, head_a.length, b, head_b.length);
}

int IndexBuild::Compare(const std::uint8_t* a, const std::uint8_t* b) const {
  if (!string_keys_) return CompareKeys(p_.key_type, key_length_, a, b);
  return Compare(a, HeadOf(b), b);
}

// Tree::Position on a node page: the first entry whose key is not less than
// key (0 for an empty node, n + 1 when all are less).
int IndexBuild::Position(const std::uint8_t* node, const std::uint8_t* key) const {
  // The search reads the count at the node's end and then keys from all over
  // it: the lines are asked for together rather than one after the other.
  for (int line = 0; line < 512; line += 64) __builtin_prefetch(node + line);
  const int n = NodeCount(node);
  if (n == 0) return 0;
  const std::uint8_t* first = EntryKey(node, key_length_, 1);
  const int size = entry_size_;
  if (string_keys_) {
    const StringHead head = HeadOf(key);
    return Search(n, [&](int i) { return Compare(first + size * (i - 1), head, key) < 0; });
  }
  return Search(
      n, [&](int i) { return CompareKeys(p_.key_type, key_length_, first + size * (i - 1), key) < 0; });
}

// AllocateNumber on the build's bitmap: sets the number's bit and returns
// the lowest clear one from there on, adding a zero bitmap page at the end
// when every bit of the last is set.
std::int32_t IndexBuild::AllocateNumber(std::int32_t number) {
  const BitmapBit at = BitmapBitOf(number);
  std::int32_t page_number = p_.bitmap_first + static_cast<std::int32_t>(at.page);
  int byte = at.byte;
  SetBitmapBit(BitmapPage(page_number), at);
  const std::uint8_t* page = BitmapPage(page_number);
  for (;;) {
    while (byte < 512 && page[byte] == 0xFF) ++byte;
    if (byte < 512) break;
    ++page_number;
    byte = 0;
    if (page_number >= pages_) {
      Extend(page_number + 1);
      p_.bitmap_last = page_number;
      bitmap_.resize(bitmap_.size() + 512, 0);
    }
    page = BitmapPage(page_number);
  }
  int bit = 7;
  while ((page[byte] >> bit) & 1) --bit;
  return static_cast<std::int32_t>(BitmapNumberOf(BitmapBit{page_number - p_.bitmap_first, byte, bit}));
}

// ShiftPages of the bitmap: highest page first, each copied up and left zero.
void IndexBuild::ShiftBitmap(std::int32_t count) {
  // The bitmap's bytes live apart (BitmapPage) and the pages it leaves are
  // zero already, as no node has been there: only its place moves.
  Extend(p_.bitmap_last + count + 1);
  p_.bitmap_first += count;
  p_.bitmap_last += count;
}

// NewNode of the tree code: the lowest free number, the bitmap moved up when
// the node takes its first page, the links of both neighbours.
std::int32_t IndexBuild::NewNode(std::uint8_t type, std::int32_t prev, std::int32_t next) {
  const std::int32_t number = p_.hint;
  p_.hint = AllocateNumber(number);
  if (number == p_.bitmap_first) ShiftBitmap(number <= 4 ? 1 : number <= 10 ? 3 : 5);
  Extend(number + 1);
  std::uint8_t* page = At(number);
  std::memset(page, 0, 512);
  SetNodeType(page, type);
  SetNodePrev(page, prev);
  SetNodeNext(page, next);
  if (prev != 0) SetNodeNext(At(prev), number);
  if (next != 0) SetNodePrev(At(next), number);
  if (type == kLeafNode) {
    if (prev == 0) p_.first_leaf = number;
    if (next == 0) p_.last_leaf = number;
  }
  return number;
}

// A new node takes the first M div 2 entries of the full node and goes in
// before it, as the tree code's split leaves both; returns its number. The
// pages are edited where they lie.
std::int32_t IndexBuild::Split(std::int32_t full_number) {
  const std::uint8_t* full = At(full_number);
  const std::int32_t left_number = NewNode(NodeType(full), NodePrev(full), full_number);
  MoveFirstNodeEntries(At(full_number), At(left_number), key_length_, capacity_ / 2);
  return left_number;
}

std::int32_t IndexBuild::InsertIntoLeaf(std::int32_t leaf_number, std::int32_t record,
                                        const std::uint8_t* key) {
  std::uint8_t* page = At(leaf_number);
  if (NodeCount(page) < capacity_) {
    InsertNodeEntry(page, key_length_, std::max(Position(page, key), 1), record, key);
    return 0;
  }
  const std::int32_t left_number = Split(leaf_number);
  page = At(leaf_number);
  std::uint8_t* target = Compare(key, EntryKey(page, key_length_, 1)) > 0 ? page : At(left_number);
  InsertNodeEntry(target, key_length_, std::max(Position(target, key), 1), record, key);
  return left_number;
}

namespace {

// Inserts (child, separator) into the node page before the entry whose
// child is x, looking from the separator's position to the right.
void InsertBefore(std::uint8_t* node, int key_length, int position, std::int32_t child,
                  const std::uint8_t* separator, std::int32_t x) {
  position = std::max(position, 1);
  while (position <= NodeCount(node) && EntryNumber(node, key_length, position) != x) ++position;
  InsertNodeEntry(node, key_length, position, child, separator);
}

bool HasChild(const std::uint8_t* node, int key_length, std::int32_t child) {
  for (int i = 1; i <= NodeCount(node); ++i) {
    if (EntryNumber(node, key_length, i) == child) return true;
  }
  return false;
}

}  // namespace

std::int32_t IndexBuild::InsertIntoIndex(std::int32_t node_number, std::int32_t child) {
  std::array<std::uint8_t, kKeyBuffer> separator{};
  const std::uint8_t* taken = At(child);
  std::memcpy(separator.data(), EntryKey(taken, key_length_, NodeCount(taken)), key_length_);
  const std::int32_t x = NodeNext(taken);
  std::uint8_t* node = At(node_number);
  if (NodeCount(node) < capacity_) {
    InsertBefore(node, key_length_, Position(node, separator.data()), child, separator.data(), x);
    return 0;
  }
  const std::int32_t left_number = Split(node_number);
  node = At(node_number);
  std::uint8_t* left = At(left_number);
  const int order = Compare(separator.data(), EntryKey(node, key_length_, 1));
  std::uint8_t* target = order < 0 || (order == 0 && HasChild(left, key_length_, x)) ? left : node;
  InsertBefore(target, key_length_, Position(target, separator.data()), child, separator.data(), x);
  return left_number;
}

void IndexBuild::Insert(std::int32_t record, std::span<const std::uint8_t> raw_key) {
  // The comparisons read a few bytes past the key.
  std::array<std::uint8_t, kKeyBuffer> padded;
  const std::size_t given = std::min(raw_key.size(), static_cast<std::size_t>(key_length_));
  std::memcpy(padded.data(), raw_key.data(), given);
  std::memset(padded.data() + given, 0, static_cast<std::size_t>(key_length_) + 8 - given);
  const std::uint8_t* key = padded.data();
#ifndef NDEBUG
  // Each record once: InsertKey's removal of an equal pair is not made.
  assert(record != 0);
  const auto seen = static_cast<std::size_t>(static_cast<std::uint32_t>(record));
  if (records_seen_.size() <= seen) records_seen_.resize(seen + 1, false);
  assert(!records_seen_[seen] && "a record entered into the build twice");
  records_seen_[seen] = true;
#endif
  ++pairs_;
  most_record_ = std::max(most_record_, record);
  // A node may keep a single child, so a tree of long keys can be deep.
  std::vector<std::int32_t>& path = path_;
  path.clear();
  for (std::int32_t number = p_.root;;) {
    path.push_back(number);
    const std::uint8_t* node = At(number);
    if (NodeType(node) == kLeafNode) break;
    const int position = Position(node, key);
    const int count = NodeCount(node);
    number = position == 0 || position == count + 1 ? NodeLastChild(node, key_length_)
                                                    : EntryNumber(node, key_length_, position);
  }
  std::int32_t split = InsertIntoLeaf(path.back(), record, key);
  for (int level = static_cast<int>(path.size()) - 2; level >= 0 && split != 0; --level)
    split = InsertIntoIndex(path[level], split);
  if (split != 0) {
    // The root split: a new root above it holds the new node and, as its
    // last child, the old root.
    const std::int32_t old_root = p_.root;
    const std::int32_t root_number = NewNode(kIndexNode, 0, 0);
    const std::uint8_t* taken = At(split);
    std::uint8_t* root = At(root_number);
    InsertNodeEntry(root, key_length_, 1, split, EntryKey(taken, key_length_, NodeCount(taken)));
    SetNodeLastChild(root, key_length_, old_root);
    p_.root = root_number;
  }
}

const std::uint8_t* IndexBuild::Page(std::int32_t p) {
  assert(p >= 0 && p < pages_);
  if (p == 0)
    EncodeIndexParams(p_, std::span<std::uint8_t>(At(0), kIndexParamsSize));  // as the tree saves it
  if (p >= p_.bitmap_first && p <= p_.bitmap_last) return BitmapPage(p);
  return At(p);
}

std::span<const std::uint8_t> IndexBuild::Run(std::int32_t p) {
  if (p >= p_.bitmap_first && p <= p_.bitmap_last) {
    return {BitmapPage(p), static_cast<std::size_t>(p_.bitmap_last + 1 - p) * 512};
  }
  std::int32_t end = std::min(pages_, (p / kChunkPages + 1) * kChunkPages);
  if (p < p_.bitmap_first) end = std::min(end, p_.bitmap_first);
  return {Page(p), static_cast<std::size_t>(end - p) * 512};
}

void IndexBuild::MakeRecordCache() {
  if (cached_pairs_ == pairs_ && pairs_ != 0) return;
  record_cache_.StartEmpty(0);
  if (most_record_ <= kIndexCacheRecords) record_cache_.Reserve(most_record_);
  // What the cache learns does not hang on the order of the entries, so the
  // leaves are read as they lie in memory rather than along their chain:
  // every node lies below the bitmap, and every leaf there is in the tree.
  for (std::int32_t leaf = 1; leaf < p_.bitmap_first; ++leaf) {
    const std::uint8_t* page = At(leaf);
    if (NodeType(page) != kLeafNode) continue;
    for (int i = 1; i <= NodeCount(page); ++i) record_cache_.Added(EntryNumber(page, key_length_, i), leaf);
  }
  cached_pairs_ = pairs_;
}

void WriteBuiltIndex(const std::string& name, IndexBuild& build) {
  const FileNameId file = PoolFileId(name);
#ifndef NDEBUG
  {
    // The empty index CreateIndex made, as the disk holds it (looked at past
    // the platform layer, so that the check counts as no file operation).
    const PagePoolState& pool = Engine().pool;
    assert(file >= pool.files.size() || pool.files[file].changed == nullptr);
    std::error_code error;
    assert(std::filesystem::file_size(name, error) == 4 * 512);
    std::array<char, kIndexParamsSize> record{};
    std::ifstream in(name, std::ios::binary);
    in.read(record.data(), record.size());
    const IndexParams p = DecodeIndexParams(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
    assert(in && p.key_length == build.p_.key_length && p.key_type == build.p_.key_type);
  }
#endif
  WritePagesToDisk(file, build.page_count(), [&](std::int32_t p) { return build.Run(p); });
  StorageEngine& engine = Engine();
  if (!engine.index_caches.enabled) return;
  build.MakeRecordCache();
  IndexCache& cache = engine.index_caches.For(file);
  cache = std::move(build.record_cache_);
  cache.Adopt(FileGeneration(file));
  build.cached_pairs_ = 0;
}

}  // namespace storage
