#include "storage/btree_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "storage/byte_order.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage/index_keys.h"
#include "storage/internal/allocation_bitmap.h"
#include "storage/internal/btree_tree.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/index_cache.h"
#include "storage/io_report.h"
#include "storage/page_file.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

using Key = KeyBuffer;

// Points prev's next link at `after_prev` and next's previous link at
// `before_next` (a neighbour of 0 is none).
void LinkNeighbours(Tree& tree, std::int32_t prev, std::int32_t next, std::int32_t after_prev,
                    std::int32_t before_next) {
  // Each link is changed where its page lies.
  if (prev != 0) {
    SetNodeNext(tree.Edit(prev), after_prev);
    tree.Edited(prev);
  }
  if (next != 0) {
    SetNodePrev(tree.Edit(next), before_next);
    tree.Edited(next);
  }
}

// Makes a node of the given type between prev and next on its level.
std::int32_t NewNode(Tree& tree, std::uint8_t type, std::int32_t prev, std::int32_t next) {
  IndexParams& p = tree.p;
  std::int32_t number = p.hint;
  if (number > p.bitmap_first) tree.Damaged(kDamagedParameters);
  p.hint = AllocateNumber(tree.name(), p.bitmap_first, p.bitmap_last, number);
  if (number == p.bitmap_first) {
    std::int32_t pages = number <= 4 ? 1 : number <= 10 ? 3 : 5;
    ShiftPages(tree.name(), p.bitmap_first, p.bitmap_last, pages);
  }
  Node node(number, tree.key_length());
  node.SetType(type);
  node.SetPrev(prev);
  node.SetNext(next);
  tree.Write(node);
  LinkNeighbours(tree, prev, next, number, number);
  if (type == kLeafNode) {
    if (prev == 0) p.first_leaf = number;
    if (next == 0) p.last_leaf = number;
  }
  return number;
}

void RemoveNode(Tree& tree, const Node& node) {
  IndexParams& p = tree.p;
  std::int32_t prev = node.Prev();
  std::int32_t next = node.Next();
  LinkNeighbours(tree, prev, next, next, prev);
  if (node.IsLeaf()) {
    if (p.first_leaf == node.number()) p.first_leaf = next;
    if (p.last_leaf == node.number()) p.last_leaf = prev;
  }
  SetNumberBit(tree.name(), p.bitmap_first, node.number(), 0);
  DropPage(tree.name(), node.number());
  if (node.number() < p.hint) p.hint = node.number();
}

// Inserts (child, separator) before the entry whose child is x, looking
// from the separator's position to the right.
void InsertBefore(Tree& tree, Node& node, std::int32_t child, const std::uint8_t* separator, std::int32_t x) {
  int position = std::max(tree.Position(node, separator), 1);
  while (position <= node.Count() && node.Number(position) != x) ++position;
  node.InsertEntry(position, child, separator);
}

bool HasChild(const Node& node, std::int32_t child) {
  for (int i = 1; i <= node.Count(); ++i) {
    if (node.Number(i) == child) return true;
  }
  return false;
}

// Splits the full node `full`: a new node takes its first M div 2 entries and
// goes in before it. Returns the new node, both still to be written.
Node Split(Tree& tree, Node& full) {
  std::int32_t left_number = NewNode(tree, full.Type(), full.Prev(), full.number());
  full = tree.Read(full.number());  // its previous link changed
  // A bitmap that calls a node in use free hands out its number again, and
  // the new node's page replaces it.
  if (full.Count() != tree.capacity()) tree.Damaged(kDamagedNode);
  Node left = tree.Read(left_number);
  full.MoveFirstEntriesTo(left, tree.capacity() / 2);
  return left;
}

// Inserts into the leaf; returns the new left node if the leaf split, else 0.
std::int32_t InsertIntoLeaf(Tree& tree, std::int32_t leaf_number, std::int32_t record, const Key& key) {
  {
    // A leaf with room takes the entry where its page lies.
    std::uint8_t* bytes = tree.Edit(leaf_number);
    NodeView view(leaf_number, tree.key_length(), LentPage(bytes));  // EditPage's bytes, checked by Edited
    if (view.Count() < tree.capacity()) {
      const int position = std::max(tree.Position(view, key.data()), 1);
      InsertNodeEntry(bytes, tree.key_length(), position, record, key.data());
      tree.Edited(leaf_number);
      if (tree.cache) tree.cache->Added(record, leaf_number);
      return 0;
    }
  }
  Node leaf = tree.Read(leaf_number);
  Node left = Split(tree, leaf);
  if (tree.cache) {
    for (int i = 1; i <= left.Count(); ++i) tree.cache->Moved(left.Number(i), left.number());
  }
  Node& target = tree.Compare(key.data(), leaf.Key(1)) > 0 ? leaf : left;
  target.InsertEntry(std::max(tree.Position(target, key.data()), 1), record, key.data());
  if (tree.cache) tree.cache->Added(record, target.number());
  tree.Write(left);
  tree.Write(leaf);
  return left.number();
}

// Takes the new node `child` (split off the node to its right) into an index
// node; returns the new left node if this one split too, else 0.
std::int32_t InsertIntoIndex(Tree& tree, std::int32_t node_number, std::int32_t child) {
  Node taken = tree.Read(child);
  if (taken.Count() < 1) tree.Damaged(kDamagedNode);
  Key separator{};
  std::memcpy(separator.data(), taken.Key(taken.Count()), tree.key_length());
  std::int32_t x = taken.Next();
  Node node = tree.Read(node_number);
  if (node.IsLeaf()) tree.Damaged(kDamagedNode);
  if (node.Count() < tree.capacity()) {
    InsertBefore(tree, node, child, separator.data(), x);
    tree.Write(node);
    return 0;
  }
  Node left = Split(tree, node);
  int order = tree.Compare(separator.data(), node.Key(1));
  bool into_left = order < 0 || (order == 0 && HasChild(left, x));
  InsertBefore(tree, into_left ? left : node, child, separator.data(), x);
  tree.Write(left);
  tree.Write(node);
  return left.number();
}

// Where a node's entry sits in its parent: the parent lies at the given level
// at or to the right of the node on the descent path.
struct ParentEntry {
  Node parent;
  int entry;
};

ParentEntry FindParent(Tree& tree, std::int32_t start, std::int32_t child) {
  std::int32_t number = start;
  while (number != 0) {
    tree.Step();
    // Looked at in place; only the parent is copied out for editing.
    NodeView node = tree.View(number);
    for (int i = 1; i <= node.Count(); ++i) {
      if (node.Number(i) != child) continue;
      Node parent(number, tree.key_length());
      std::memcpy(parent.bytes().data(), node.Data(), parent.bytes().size());
      return ParentEntry{parent, i};
    }
    number = node.Next();
  }
  tree.Damaged(kDamagedLink);  // a node that no parent names
}

void UpdateSeparator(Tree& tree, const Path& path, int level, std::int32_t child, const std::uint8_t* key) {
  if (level < 0) return;
  ParentEntry found = FindParent(tree, path[level], child);
  found.parent.SetKey(found.entry, key);
  tree.Write(found.parent);
  if (found.entry == found.parent.Count() && found.parent.Next() != 0) {
    UpdateSeparator(tree, path, level - 1, found.parent.number(), key);
  }
}

// Removes the entry naming `child` from its parent at `level`; a parent left
// with no entries goes too, unless it is the rightmost node of its level.
void RemoveChildEntry(Tree& tree, const Path& path, int level, std::int32_t child) {
  if (level < 0) tree.Damaged(kDamagedLink);
  ParentEntry found = FindParent(tree, path[level], child);
  Node& parent = found.parent;
  if (parent.Count() == 1 && parent.Next() != 0) {
    RemoveChildEntry(tree, path, level - 1, parent.number());
    RemoveNode(tree, parent);
    return;
  }
  bool was_last = found.entry == parent.Count();
  parent.RemoveEntry(found.entry);
  tree.Write(parent);
  if (was_last && parent.Next() != 0) {
    UpdateSeparator(tree, path, level - 1, parent.number(), parent.Key(parent.Count()));
  }
}

// The record numbers of every entry equal to key, in index order.
std::vector<std::int32_t> EqualEntries(Tree& tree, const std::uint8_t* key) {
  std::vector<std::int32_t> records;
  Path path = tree.Descend(key);
  NodeView leaf = tree.View(path.back());
  int position = std::max(tree.Position(leaf, key), 1);
  for (;;) {
    if (leaf.Count() == 0) return records;
    for (; position <= leaf.Count(); ++position) {
      if (tree.Compare(leaf.Key(position), key) != 0) return records;
      records.push_back(leaf.Number(position));
    }
    if (leaf.Next() == 0) return records;
    tree.Step();
    leaf = tree.View(leaf.Next());
    position = 1;
  }
}

// Where a pair lies: its leaf and its entry there; leaf 0 when it is not in
// the index.
struct PairPlace {
  std::int32_t leaf = 0;
  int entry = 0;
};

// The pair as the walk finds it: from the position of key in the leaf where
// the descent ended, along the entries with that key, leaf after leaf.
// Nothing when the walk would pass more than `most_leaves` leaves.
std::optional<PairPlace> WalkToPair(Tree& tree, const Path& path, std::int32_t record,
                                    const std::uint8_t* key, std::int64_t most_leaves) {
  NodeView view = tree.View(path.back());
  int position = std::max(tree.Position(view, key), 1);
  for (std::int64_t leaves = 1;;) {
    if (position > view.Count()) {
      if (view.Next() == 0) return PairPlace{};
      if (++leaves > most_leaves) return std::nullopt;
      tree.Step();
      view = tree.View(view.Next());
      position = 1;
      if (view.Count() == 0) return PairPlace{};
    }
    if (tree.Compare(view.Key(position), key) != 0) return PairPlace{};
    if (view.Number(position) == record) return PairPlace{view.number(), position};
    ++position;
  }
}

// A node for the guided search below, which reports nothing: none when the
// number or the node is odd (the walk then decides, and reports what it
// finds).
std::optional<NodeView> NodeForSearch(Tree& tree, std::int32_t number) {
  if (number < 1 || number >= tree.p.bitmap_first) return std::nullopt;
  const LentPage page = PeekPage(tree.file(), number);
  const std::uint8_t type = NodeType(page.get());
  if ((type != kIndexNode && type != kLeafNode) || NodeCount(page.get()) > tree.capacity())
    return std::nullopt;
  return NodeView(number, tree.key_length(), page);
}

// The record number of the first entry below node `number`, when that entry
// has the key; nothing otherwise (another key, an empty or odd subtree).
std::optional<std::int32_t> FirstRecordBelow(Tree& tree, std::int32_t number, const std::uint8_t* key,
                                             std::size_t levels) {
  for (std::size_t level = 0; level < levels; ++level) {
    std::optional<NodeView> node = NodeForSearch(tree, number);
    if (!node) return std::nullopt;
    if (node->IsLeaf()) {
      if (node->Count() == 0 || tree.Compare(node->Key(1), key) != 0) return std::nullopt;
      return node->Number(1);
    }
    number = node->Count() == 0 ? node->LastChild() : node->Number(1);
  }
  return std::nullopt;
}

// The pair found through the tree, with the nodes from the root down to its
// leaf. The entries of one key lie in the order they went in, the newest
// first; an index made from the data file (the rebuild, the import) enters
// the records from the lowest number up, so a long run of one key holds
// falling record numbers but for the entries changed since, which went to
// its front (where the short walk before this finds them). The search goes
// down the tree by that order: of the children that hold the key, into the
// last whose first entry's record is not below the record sought. It finds
// the pair or nothing; where the order does not hold it may miss the pair,
// never name another, and the caller then walks. The pair occurring once,
// the entry found is the one the walk finds.
struct FoundPair {
  PairPlace place;
  Path path;
};

std::optional<FoundPair> SearchRunForPair(Tree& tree, std::int32_t record, const std::uint8_t* key,
                                          std::size_t levels) {
  FoundPair found;
  std::int32_t number = tree.p.root;
  std::vector<std::int32_t> children;
  for (std::size_t level = 0; level < levels; ++level) {
    std::optional<NodeView> node = NodeForSearch(tree, number);
    if (!node) return std::nullopt;
    found.path.push_back(number);
    if (node->IsLeaf()) {
      if (level + 1 != levels) return std::nullopt;
      for (int i = std::max(tree.Position(*node, key), 1);
           i <= node->Count() && tree.Compare(node->Key(i), key) == 0; ++i) {
        if (node->Number(i) != record) continue;
        found.place = PairPlace{number, i};
        return found;
      }
      return std::nullopt;
    }
    const int n = node->Count();
    const int p = tree.Position(*node, key);
    if (p == 0 || p == n + 1) {
      number = node->LastChild();
      continue;
    }
    // Children p to q carry the key as their greatest; the key's entries
    // may go on into child q + 1 (the last child past the entries).
    int q = p;
    if (tree.Compare(node->Key(p), key) != 0) {
      number = node->Number(p);
      continue;
    }
    while (q < n && tree.Compare(node->Key(q + 1), key) == 0) ++q;
    children.clear();
    for (int j = p; j <= q + 1; ++j) children.push_back(j <= n ? node->Number(j) : node->LastChild());
    // The last child from p + 1 on whose first record is not below the
    // record; child p when there is none.
    std::size_t lo = 0, hi = children.size();
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      const std::optional<std::int32_t> first =
          FirstRecordBelow(tree, children[mid], key, levels - level - 1);
      if (first && *first >= record) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    number = children[lo];
  }
  return std::nullopt;
}

// The pair as the record-number cache places it, when the cache can tell:
// no entry carries the record, or its only entry lies in a known leaf. The
// walk would end at the same entry (a pair occurs once), so the removal that
// follows makes the same changes; only the leaves the walk passes are not
// read. That is the one difference the cache makes: the pool's
// least-recently-used order, and so which page a full pool replaces first
// and when a changed page reaches the disk, can differ from a literal walk;
// the file's bytes after each operation, and on the disk after a flush, do
// not.
std::optional<PairPlace> CachedPlace(Tree& tree, std::int32_t record, const std::uint8_t* key) {
  IndexCache* cache = tree.cache;
  if (cache == nullptr || !cache->exact()) return std::nullopt;
  int count = cache->Count(record);
  if (count == 0) return PairPlace{};
  std::int32_t leaf_number = count == 1 ? cache->Leaf(record) : 0;
  if (leaf_number == 0) return std::nullopt;
  if (std::optional<NodeView> leaf = tree.LeafInUse(leaf_number)) {
    for (int i = 1; i <= leaf->Count(); ++i) {
      if (leaf->Number(i) != record) continue;
      // The record's only entry has another key: the pair is not there.
      if (tree.Compare(leaf->Key(i), key) != 0) return PairPlace{};
      return PairPlace{leaf_number, i};
    }
  }
  // The cache was wrong about this file: the walk decides, and the cache is
  // built anew for the next update.
  cache->Forget();
  return std::nullopt;
}

// The leaves the walk for a pair passes before the search through the tree
// takes over.
constexpr std::int64_t kShortWalkLeaves = 8;

void BuildCache(Tree& tree);
bool KnownRemoved(Tree& tree, std::int32_t record, const KeyBuffer& key);

// Where the pair lies: the record-number cache when it knows; else a short
// walk, then the search through the tree; else the cache, built now; else
// the whole walk. `parents` receives the nodes above its leaf (the descent's
// own unless the search found it), from which the removal finds the leaf's
// parents.
PairPlace PlacePair(Tree& tree, const Path& path, std::int32_t record, const std::uint8_t* key,
                    Path& parents) {
  parents = path;
  if (std::optional<PairPlace> cached = CachedPlace(tree, record, key)) return *cached;
  if (std::optional<PairPlace> near = WalkToPair(tree, path, record, key, kShortWalkLeaves)) return *near;
  tree.ResetSteps();
  if (std::optional<FoundPair> found = SearchRunForPair(tree, record, key, path.size())) {
    parents = found->path;
    return found->place;
  }
  if (tree.cache == nullptr || !tree.cache->exact()) {
    BuildCache(tree);
    if (std::optional<PairPlace> cached = CachedPlace(tree, record, key)) return *cached;
  }
  tree.ResetSteps();
  return *WalkToPair(tree, path, record, key, std::numeric_limits<std::int64_t>::max());
}

// Removes (key, record) and writes the parameter record, found or not.
// Returns whether it was found; `descent` receives the path to the key.
bool DeletePair(Tree& tree, std::int32_t record, const std::uint8_t* key, Path* descent = nullptr) {
  Path path = tree.Descend(key);
  if (descent) *descent = path;
  Path parents;
  const PairPlace place = PlacePair(tree, path, record, key, parents);
  if (place.leaf == 0) {
    tree.Save();
    return false;
  }
  Node leaf = tree.Read(place.leaf);
  int position = place.entry;
  int parent_level = static_cast<int>(parents.size()) - 2;
  if (tree.cache) tree.cache->Removed(record);
  if (leaf.Count() == 1 && leaf.number() != tree.p.last_leaf) {
    RemoveChildEntry(tree, parents, parent_level, leaf.number());
    RemoveNode(tree, leaf);
  } else {
    bool was_last = position == leaf.Count();
    leaf.RemoveEntry(position);
    tree.Write(leaf);
    if (was_last && leaf.number() != tree.p.last_leaf) {
      UpdateSeparator(tree, parents, parent_level, leaf.number(), leaf.Key(leaf.Count()));
    }
  }
  tree.Save();
  return true;
}

// Record 0 removes every entry of the key, one pair after the other.
void DeleteAll(const std::string& name, const Key& key, IndexCache* cache) {
  std::vector<std::int32_t> records;
  {
    Tree tree(name, "DeleteKey");
    records = EqualEntries(tree, key.data());
  }
  for (std::int32_t r : records) {
    Tree tree(name, "DeleteKey");
    tree.cache = cache;
    DeletePair(tree, r, key.data());
  }
}

// Enters (key, record) into a tree whose parameter record is current,
// along `path` when it is the descent to the key, else descending anew.
void InsertInto(Tree& tree, std::int32_t record, const Key& key, const Path* known = nullptr) {
  Path path;
  if (known) {
    path = *known;
  } else {
    path = tree.Descend(key.data());
  }
  std::int32_t split = InsertIntoLeaf(tree, path.back(), record, key);
  for (int level = static_cast<int>(path.size()) - 2; level >= 0 && split != 0; --level) {
    split = InsertIntoIndex(tree, path[level], split);
  }
  if (split != 0) {
    // The root split: a new root above it holds the new node and, as its
    // last child, the old root.
    Node taken = tree.Read(split);
    std::int32_t old_root = tree.p.root;
    std::int32_t root_number = NewNode(tree, kIndexNode, 0, 0);
    Node root = tree.Read(root_number);
    root.InsertEntry(1, split, taken.Key(taken.Count()));
    root.SetLastChild(old_root);
    tree.Write(root);
    tree.p.root = root_number;
  }
  tree.Save();
}

// InsertKey: the equal pair goes first, as DeleteKey removes it; the tree
// read for the removal carries on with the parameter record it wrote.
void InsertPrepared(Tree& tree, std::int32_t record, const Key& key) {
  if (record == 0) {
    DeleteAll(tree.name(), key, tree.cache);
    Tree fresh(tree.name(), "InsertKey");
    fresh.cache = tree.cache;
    InsertInto(fresh, record, key);
    return;
  }
  // When the pair was not there the tree is as it was, and a new descent
  // would take the same nodes: the path is used again.
  // When the cache knows of no entry of the record there is nothing to
  // remove; the descent alone is made (the removal's writing back of an
  // unchanged parameter record is left to the insertion).
  Path path;
  bool removed = false;
  if ((tree.cache && tree.cache->exact() && tree.cache->Count(record) == 0) ||
      KnownRemoved(tree, record, key)) {
    path = tree.Descend(key.data());
  } else {
    removed = DeletePair(tree, record, key.data(), &path);
  }
  tree.ResetSteps();
  tree.set_routine("InsertKey");
  InsertInto(tree, record, key, removed ? nullptr : &path);
}

// Enters every entry into the cache, leaf after leaf from the first leaf.
// False when the cache cannot serve the file: a record number it cannot
// hold, or an odd leaf chain (a node of another type, a link back that does
// not match, an empty leaf before the end, an end other than the last leaf),
// where the walks might see the entries otherwise than the chain shows them.
bool FillCache(Tree& tree, IndexCache& cache) {
  std::int32_t prev = 0;
  std::int32_t number = tree.p.first_leaf;
  for (;;) {
    tree.Step();
    NodeView leaf = tree.View(number);
    if (!leaf.IsLeaf() || leaf.Prev() != prev) return false;
    if (leaf.Count() == 0 && leaf.Next() != 0) return false;
    for (int i = 1; i <= leaf.Count() && cache.exact(); ++i) cache.Added(leaf.Number(i), number);
    if (!cache.exact()) return false;
    if (leaf.Next() == 0) return number == tree.p.last_leaf;
    prev = number;
    number = leaf.Next();
  }
}

// Builds the file's cache that an update left to be built, when one needs
// it (one walk over all leaves); a file it cannot serve is refused.
void BuildCache(Tree& tree) {
  IndexCache* cache = std::exchange(tree.unbuilt_cache, nullptr);
  if (cache == nullptr) return;
  ++Engine().index_caches.builds;
  cache->StartEmpty(FileGeneration(tree.file()));
  bool filled = false;
  try {
    // The walk reads the whole file; its leaves need not come into the pool.
    SequentialReads reads;
    WalkWholeFile(tree.file());
    filled = FillCache(tree, *cache);
  } catch (...) {
    cache->Forget();
    throw;
  }
  if (!filled) cache->Refuse();
  tree.ResetSteps();
  tree.cache = cache;
}

// The file's cache for one InsertKey or DeleteKey (or a batch of them): used
// when it is current, else built only once an update cannot place a pair
// without it (BuildCache). An update the error report cuts short leaves the
// cache to be built again, since it may have stopped between a leaf's
// change and the cache's.
class CacheUse {
 public:
  explicit CacheUse(Tree& tree) : tree_(tree) {
    StorageEngine& engine = Engine();
    if (!engine.index_caches.enabled) return;
    cache_ = &engine.index_caches.For(tree.file());
    if (cache_->CurrentAt(FileGeneration(tree.file()))) {
      tree.cache = cache_;
    } else {
      cache_->Forget();
      tree.unbuilt_cache = cache_;
    }
  }
  ~CacheUse() {
    if (cache_ && !done_) cache_->Forget();
    tree_.unbuilt_cache = nullptr;
  }
  CacheUse(const CacheUse&) = delete;
  CacheUse& operator=(const CacheUse&) = delete;

  // The update ended: the nodes it removed (and dropped from the pool) were
  // its own doing, so a cache it used stays current.
  void Done() {
    done_ = true;
    if (cache_ && tree_.cache == cache_) cache_->Adopt(FileGeneration(tree_.file()));
  }

 private:
  Tree& tree_;
  IndexCache* cache_ = nullptr;
  bool done_ = false;
};

// The pair the last DeleteKey of the file removed is not there while the
// file stays as that DeleteKey left it (a pair occurs once), so the
// InsertKey of it that follows (an edit leaving a field as it was) need not
// look for it.
void NoteRemoved(Tree& tree, std::int32_t record, const KeyBuffer& key) {
  RemovedPair& removed = Engine().index_caches.RemovedFor(tree.file());
  removed.record = record;
  removed.key = key;
  removed.generation = FileGeneration(tree.file());
  removed.stamp = FileContentStamp(tree.name());
}

bool KnownRemoved(Tree& tree, std::int32_t record, const KeyBuffer& key) {
  if (!IndexCacheEnabled()) return false;
  RemovedPair& removed = Engine().index_caches.RemovedFor(tree.file());
  return removed.stamp != 0 && removed.record == record &&
         removed.generation == FileGeneration(tree.file()) &&
         removed.stamp == FileContentStamp(tree.name()) && tree.Compare(removed.key.data(), key.data()) == 0;
}

}  // namespace

void EncodeIndexParams(const IndexParams& p, std::span<std::uint8_t> record) {
  assert(record.size() >= kIndexFieldsEnd);
  EncodeParameterHead({p.hint, p.bitmap_first, p.bitmap_last, p.kind}, record);
  std::uint8_t* b = record.data();
  b[kIndexKeyLengthOffset] = p.key_length;
  PutI32(b + kIndexRootOffset, p.root);
  PutI32(b + kIndexFirstLeafOffset, p.first_leaf);
  PutI32(b + kIndexLastLeafOffset, p.last_leaf);
  b[kIndexKeyTypeOffset] = p.key_type;
}

void CreateIndex(const std::string& name, std::uint8_t key_length, std::uint8_t key_type) {
  int width = KeyTypeWidth(key_type);
  if (key_length == 0 || key_length > kMaxKeyLength) {
    ReportDamage("CreateIndex", name, kKeyTooLong);
  }
  if (width == 0 || key_length < width) ReportDamage("CreateIndex", name, kDamagedParameters);
  CreatePageFile(name);
  std::array<std::uint8_t, 512> page{};
  WritePage(name, 0, page);
  SetNodeType(page.data(), kIndexNode);
  SetNodeLastChild(page.data(), key_length, 2);  // the root's last child: the empty leaf
  WritePage(name, 1, page);
  page.fill(0);
  SetNodeType(page.data(), kLeafNode);
  WritePage(name, 2, page);
  page.fill(0);
  SetBitmapBit(page.data(), BitmapBitOf(1));  // nodes 1 and 2 in use
  SetBitmapBit(page.data(), BitmapBitOf(2));
  WritePage(name, 3, page);
  IndexParams p;
  p.key_length = key_length;
  p.key_type = key_type;
  std::array<std::uint8_t, kIndexParamsSize> record{};
  WriteVersionText(record);
  EncodeIndexParams(p, record);
  PutParameterRecord(name, record);
  if (IndexCacheEnabled()) {
    FileNameId file = PoolFileId(name);
    Engine().index_caches.For(file).StartEmpty(FileGeneration(file));
  }
}

namespace {

void InsertWith(Tree& tree, std::int32_t record, const KeyBuffer& key) {
  CacheUse use(tree);
  InsertPrepared(tree, record, key);
  use.Done();
}

void DeleteWith(Tree& tree, std::int32_t record, const KeyBuffer& key) {
  CacheUse use(tree);
  if (record == 0) {
    DeleteAll(tree.name(), key, tree.cache);
    use.Done();
    return;
  }
  const bool removed = DeletePair(tree, record, key.data());
  use.Done();
  if (removed) NoteRemoved(tree, record, key);
}

}  // namespace

void InsertKey(const std::string& name, std::int32_t record, std::span<const std::uint8_t> raw_key) {
  Tree tree(name, "DeleteKey");
  InsertWith(tree, record, tree.Key(raw_key));
}

void InsertKeys(const std::string& name, const NextPair& next) {
  std::int32_t record = 0;
  std::span<const std::uint8_t> key;
  while (true) {
    Tree tree(name, "DeleteKey");
    CacheUse use(tree);
    tree.DeferSaves();
    bool more = false;
    // Nothing else may use the index while the batch asks for its pairs.
    auto next_pair = [&] {
#ifndef NDEBUG
      Engine().index_in_batch = tree.file();
      struct Done {
        ~Done() {
          if (EngineExists()) Engine().index_in_batch = -1;
        }
      } done;
#endif
      return next(record, key);
    };
    while ((more = next_pair()) && record != 0) {
      tree.StartOperation("DeleteKey");
      InsertPrepared(tree, record, tree.Key(key));
    }
    tree.SaveDeferred();
    use.Done();
    if (!more) return;
    // Record 0 works on trees of its own (DeleteAll): the batch's tree is
    // read again after it.
    InsertKey(name, record, key);
  }
}

void InsertKey(const std::string& name, std::int32_t record, std::string_view text) {
  Tree tree(name, "DeleteKey");
  InsertWith(tree, record, tree.TextKey(text));
}

void DeleteKey(const std::string& name, std::int32_t record, std::span<const std::uint8_t> raw_key) {
  Tree tree(name, "DeleteKey");
  DeleteWith(tree, record, tree.Key(raw_key));
}

void DeleteKey(const std::string& name, std::int32_t record, std::string_view text) {
  Tree tree(name, "DeleteKey");
  DeleteWith(tree, record, tree.TextKey(text));
}

}  // namespace storage
