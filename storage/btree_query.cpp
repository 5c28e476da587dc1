#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "storage/btree_index.h"
#include "storage/index_keys.h"
#include "storage/internal/btree_tree.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

// Walks the leaves from (leaf, position) on, calling visit(node, i) for each
// entry until it returns false. The walk also ends at a leaf with no entries.
template <typename Visit>
void WalkLeaves(Tree& tree, Node leaf, int position, Visit visit) {
  for (;;) {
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
  WalkLeaves(tree, tree.Read(tree.p.first_leaf), 1, visit);
}

// From the position of key in the leftmost leaf that can hold it.
template <typename Visit>
void WalkFrom(Tree& tree, const std::uint8_t* key, Visit visit) {
  Path path = tree.Descend(key);
  Node leaf = tree.Read(path.back());
  WalkLeaves(tree, leaf, std::max(tree.Position(leaf, key), 1), visit);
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
