#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "storage/btree_index.h"
#include "storage/index_keys.h"
#include "storage/internal/btree_tree.h"
#include "storage/internal/pool_access.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

// Asks for the leaves a walk comes to next before it reads them: their
// parent lists them in the order the leaf chain takes, so when the walk
// enters a parent's children they are all asked for at once, and their
// cache misses overlap instead of following one another. Only hints: what
// the walk reads follows the chain as ever. A parent not at hand yet is
// looked at again at the next leaf; one that does not list the leaf the
// walk is at ends the hints.
class LeafHints {
 public:
  LeafHints(Tree& tree, std::int32_t parent) : tree_(tree), parent_(parent) {}

  // The walk has come to this leaf.
  void At(std::int32_t leaf) {
    if (parent_ == 0) return;
    if (count_ == 0 && !Load()) return;
    if (next_ < count_ && children_[next_] == leaf) {
      ++next_;
    } else {
      next_ = 0;
      while (next_ < count_ && children_[next_] != leaf) ++next_;
      if (next_ == count_) {
        parent_ = 0;  // the parent does not list it: the hints end
        return;
      }
      ++next_;
    }
    if (next_ == count_) {
      // At the parent's last child: the next parent's children come next.
      parent_ = after_;
      count_ = 0;
      if (parent_ != 0) Load();
    }
  }

  // The parent of the leftmost leaf, from the root down the first children;
  // 0 when the nodes are not at hand.
  static std::int32_t FirstParent(Tree& tree) {
    std::int32_t number = tree.p.root;
    for (int level = 0; level < 64; ++level) {
      const std::uint8_t* node = IndexNodeAtHand(tree, number);
      if (node == nullptr) return 0;
      const std::int32_t child = NodeCount(node) == 0 ? NodeLastChild(node, tree.key_length())
                                                      : EntryNumber(node, tree.key_length(), 1);
      const LentPage below = PageAtHand(tree.file(), child);
      if (child < 1 || child >= tree.p.bitmap_first || below.get() == nullptr) return 0;
      if (NodeType(below.get()) == kLeafNode) return number;
      number = child;
    }
    return 0;
  }

 private:
  // An index node's bytes when at hand and sound, else null.
  static const std::uint8_t* IndexNodeAtHand(Tree& tree, std::int32_t number) {
    if (number < 1 || number >= tree.p.bitmap_first) return nullptr;
    const std::uint8_t* node = PageAtHand(tree.file(), number).get();
    if (node == nullptr || NodeType(node) != kIndexNode || NodeCount(node) > tree.capacity()) return nullptr;
    return node;
  }

  // The parent's children, each asked for.
  bool Load() {
    const std::uint8_t* node = IndexNodeAtHand(tree_, parent_);
    if (node == nullptr) return false;
    const int n = NodeCount(node);
    count_ = 0;
    next_ = 0;
    for (int i = 1; i <= n; ++i) children_[count_++] = EntryNumber(node, tree_.key_length(), i);
    after_ = NodeNext(node) == parent_ ? 0 : NodeNext(node);
    if (after_ == 0) children_[count_++] = NodeLastChild(node, tree_.key_length());
    for (int i = 0; i < count_; ++i) {
      if (children_[i] < 1 || children_[i] >= tree_.p.bitmap_first) continue;
      if (const std::uint8_t* leaf = PageAtHand(tree_.file(), children_[i]).get()) {
        for (int line = 0; line < 512; line += 64) __builtin_prefetch(leaf + line);
      }
    }
    return count_ > 0;
  }

  Tree& tree_;
  std::int32_t parent_;
  std::int32_t after_ = 0;
  std::array<std::int32_t, 256> children_{};
  int count_ = 0;
  int next_ = 0;
};

// Walks the leaves from (leaf, position) on, calling visit(node, i) for each
// entry until it returns false. The walk also ends at a leaf with no entries.
template <typename Visit>
void WalkLeaves(Tree& tree, Node leaf, int position, LeafHints& hints, Visit visit) {
  for (;;) {
    hints.At(leaf.number());
    if (leaf.Count() == 0) return;
    for (; position <= leaf.Count(); ++position) {
      if (!visit(leaf, position)) return;
    }
    if (leaf.Next() == 0) return;
    tree.Step();
    leaf = tree.Read(leaf.Next());
    position = 1;
  }
}

// Every entry from the first leaf on.
template <typename Visit>
void WalkAll(Tree& tree, Visit visit) {
  tree.Step();
  WalkWholeFile(tree.file());
  Node first = tree.Read(tree.p.first_leaf);
  LeafHints hints(tree, LeafHints::FirstParent(tree));
  WalkLeaves(tree, first, 1, hints, visit);
}

// From the position of key in the leftmost leaf that can hold it.
template <typename Visit>
void WalkFrom(Tree& tree, const std::uint8_t* key, Visit visit) {
  WalkPartOfFile(tree.file());
  Path path = tree.Descend(key);
  Node leaf = tree.Read(path.back());
  LeafHints hints(tree, path.size() >= 2 ? path[path.size() - 2] : 0);
  WalkLeaves(tree, leaf, std::max(tree.Position(leaf, key), 1), hints, visit);
}

// FindKeys, appending only the record numbers that `keep` accepts.
template <typename Keep>
void FindKeysKept(const std::string& name, std::span<const std::uint8_t> raw_key, KeyCondition condition,
                  RecordList& list, Keep keep) {
  RecordList held = StartEmptyList(list);
  ListAppender out(list);
  SequentialReads reads;  // the walk goes along the leaves, which lie mostly in page order
  Tree tree(name, "FindKeys");
  KeyBuffer key = tree.Key(raw_key);
  const std::uint8_t* k = key.data();
  auto take = [&](const Node& leaf, int i) {
    std::int32_t record = leaf.Number(i);
    if (keep(record)) out.Add(record);
    return true;
  };
  switch (condition) {
    case KeyCondition::kAllKeys:
      WalkAll(tree, take);
      break;
    case KeyCondition::kKeysLess:
    case KeyCondition::kKeysLessOrEqual: {
      int stop = condition == KeyCondition::kKeysLess ? 0 : 1;  // first key at or above / above the key
      WalkAll(tree, [&](const Node& leaf, int i) {
        if (tree.Compare(leaf.Key(i), k) >= stop) return false;
        return take(leaf, i);
      });
      break;
    }
    case KeyCondition::kKeysEqual:
      WalkFrom(tree, k, [&](const Node& leaf, int i) {
        if (tree.Compare(leaf.Key(i), k) != 0) return false;
        return take(leaf, i);
      });
      break;
    case KeyCondition::kKeysNotEqual:
      WalkAll(tree, [&](const Node& leaf, int i) {
        if (tree.Compare(leaf.Key(i), k) != 0) take(leaf, i);
        return true;
      });
      break;
    case KeyCondition::kKeysGreaterOrEqual:
      WalkFrom(tree, k, take);
      break;
    case KeyCondition::kKeysGreater:
      WalkFrom(tree, k, [&](const Node& leaf, int i) {
        if (tree.Compare(leaf.Key(i), k) > 0) take(leaf, i);
        return true;
      });
      break;
    default:
      break;
  }
}

}  // namespace

void FindKeys(const std::string& name, std::span<const std::uint8_t> key, KeyCondition condition,
              RecordList& list) {
  FindKeysKept(name, key, condition, list, [](std::int32_t) { return true; });
}

void FindKeysWhere(const std::string& name, std::span<const std::uint8_t> key, KeyCondition condition,
                   const std::function<bool(std::int32_t)>& keep, RecordList& list) {
  FindKeysKept(name, key, condition, list, [&keep](std::int32_t record) { return keep(record); });
}

void FindKeys(const std::string& name, std::string_view text, KeyCondition condition, RecordList& list) {
  KeyBuffer key = Tree(name, "FindKeys").TextKey(text);
  FindKeys(name, key, condition, list);
}

void MatchKeys(const std::string& name, std::string_view text, MatchMode mode, RecordList& list) {
  RecordList held = StartEmptyList(list);
  ListAppender out(list);
  if (text.empty()) return;
  SequentialReads reads;
  Tree tree(name, "MatchKeys");
  int length = tree.key_length();
  auto chars = [&](const Node& leaf, int i) { return KeyCharacters(length, leaf.Key(i)); };
  switch (mode) {
    case MatchMode::kBeginsWith: {
      // One run of keys: skip those below the text, take those that begin
      // with it, stop at the first that does not.
      KeyBuffer key = tree.TextKey(text);
      std::string_view wanted = text;
      bool taking = false;
      WalkFrom(tree, key.data(), [&](const Node& leaf, int i) {
        std::string_view have = chars(leaf, i);
        bool begins = have.substr(0, wanted.size()) == wanted;
        if (!taking && !begins && have < wanted) return true;
        if (!begins) return false;
        taking = true;
        out.Add(leaf.Number(i));
        return true;
      });
      break;
    }
    case MatchMode::kContains:
      WalkAll(tree, [&](const Node& leaf, int i) {
        if (chars(leaf, i).find(text) != std::string_view::npos) out.Add(leaf.Number(i));
        return true;
      });
      break;
    case MatchMode::kEndsWith:
      WalkAll(tree, [&](const Node& leaf, int i) {
        std::string_view have = chars(leaf, i);
        if (have.size() >= text.size() && have.substr(have.size() - text.size()) == text) {
          out.Add(leaf.Number(i));
        }
        return true;
      });
      break;
    default:
      break;
  }
}

void MatchKeysAt(const std::string& name, std::string_view text, std::uint8_t position, RecordList& list) {
  RecordList held = StartEmptyList(list);
  ListAppender out(list);
  SequentialReads reads;
  Tree tree(name, "MatchKeysAt");
  int length = tree.key_length();
  std::size_t from = position == 0 ? 0 : position - 1u;
  WalkAll(tree, [&](const Node& leaf, int i) {
    std::string_view have = KeyCharacters(length, leaf.Key(i));
    if (have.size() >= from + text.size() && have.substr(from, text.size()) == text) {
      out.Add(leaf.Number(i));
    }
    return true;
  });
}

}  // namespace storage
