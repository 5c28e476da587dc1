#include <algorithm>
#include <cstring>
#include <set>

#include "cardtool/index_walk.h"
#include "cardtool/verify.h"
#include "storage/btree_index.h"
#include "storage/index_keys.h"

namespace cardtool {
namespace {

std::string NodeName(std::int32_t n) { return "node " + std::to_string(n); }

// Reports the runs of numbers where the bitmap and what is in use disagree.
void CompareBitmap(const BitmapPages& bits, const std::vector<bool>& in_use, const std::string& what,
                   Faults& faults) {
  auto used = [&](std::int64_t n) { return n < static_cast<std::int64_t>(in_use.size()) && in_use[n]; };
  std::int64_t n = 1;
  while (n <= bits.numbers()) {
    bool bit = bits.Bit(n);
    if (bit == used(n)) {
      ++n;
      continue;
    }
    std::int64_t start = n;
    while (n + 1 <= bits.numbers() && bits.Bit(n + 1) == bit && used(n + 1) != bit) ++n;
    faults.push_back(bit ? "the bitmap marks " + what + " " + RunText(start, n) + " in use, but they are not"
                         : "the bitmap marks " + what + " " + RunText(start, n) +
                               " free, but they are in use");
    ++n;
  }
}

}  // namespace

void VerifyIndexFile(PageReader& reader, const PageBytes& page0, Faults& faults) {
  storage::IndexParams p = storage::DecodeIndexParams(page0);
  std::vector<std::string> problems = IndexParamProblems(p, reader.page_count());
  if (!problems.empty()) {
    faults.insert(faults.end(), problems.begin(), problems.end());
    return;
  }
  const int key_length = p.key_length;
  const int capacity = storage::NodeCapacity(key_length);
  auto compare = [&](const std::uint8_t* a, const std::uint8_t* b) {
    return storage::CompareKeys(p.key_type, key_length, a, b);
  };
  auto key_text = [&](const std::uint8_t* key) { return storage::KeyText(p.key_type, key_length, key); };

  IndexWalk walk = WalkIndex(reader, p);
  faults.insert(faults.end(), walk.problems.begin(), walk.problems.end());
  std::vector<bool> in_use(static_cast<std::size_t>(p.bitmap_first), false);

  std::vector<std::uint8_t> previous_key;  // along the leaves
  std::set<std::int32_t> run_records;      // records of the current run of equal keys
  for (std::size_t level = 0; level < walk.levels.size(); ++level) {
    const std::vector<WalkedNode>& nodes = walk.levels[level];
    bool bottom = level + 1 == walk.levels.size();
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      const storage::Node& node = nodes[j].node;
      std::string name = NodeName(node.number());
      in_use[node.number()] = true;
      std::int32_t want_prev = j > 0 ? nodes[j - 1].node.number() : 0;
      std::int32_t want_next = j + 1 < nodes.size() ? nodes[j + 1].node.number() : 0;
      if (node.Prev() != want_prev) {
        faults.push_back(name + ": previous link " + std::to_string(node.Prev()) +
                         ", but the node before it is " + std::to_string(want_prev));
      }
      if (node.Next() != want_next) {
        faults.push_back(name + ": next link " + std::to_string(node.Next()) + ", but the node after it is " +
                         std::to_string(want_next));
      }
      if (node.Type() != storage::kIndexNode && node.Type() != storage::kLeafNode) {
        faults.push_back(name + ": node type " + std::to_string(node.Type()));
        continue;
      }
      if (node.Count() > capacity) {
        faults.push_back(name + ": " + std::to_string(node.Count()) + " entries, more than the " +
                         std::to_string(capacity) + " a node holds");
        continue;
      }
      bool leaf = node.IsLeaf();
      if (leaf != bottom) {
        faults.push_back(name +
                         (leaf ? ": a leaf above the bottom level" : ": an index node at the bottom level"));
      }
      if (level == 0 && leaf) faults.push_back(name + ": the root is a leaf");
      int n = node.Count();
      int used = storage::NodeUsedBytes(node.Data(), key_length);
      if (!std::all_of(node.bytes().begin() + used, node.bytes().begin() + storage::kNodeEntriesSize,
                       [](auto b) { return b == 0; })) {
        faults.push_back(name + ": bytes after its entries are not zero");
      }
      if (!leaf && node.Next() != 0 && node.LastChild() != 0) {
        faults.push_back(name + ": uses its last child, though it is not the rightmost node of its level");
      }
      if (!leaf && n == 0 && node.Next() != 0) {
        faults.push_back(name + ": an index node with no entries that is not the rightmost of its level");
      }
      for (int i = 2; i <= n; ++i) {
        if (compare(node.Key(i - 1), node.Key(i)) > 0) {
          faults.push_back(name + ": key " + std::to_string(i) + " " + key_text(node.Key(i)) +
                           " is below key " + std::to_string(i - 1) + " " + key_text(node.Key(i - 1)));
        }
      }
      if (nodes[j].separator) {
        const std::uint8_t* separator = nodes[j].separator->data();
        if (n == 0) {
          faults.push_back(name + ": has no entries, but node " + std::to_string(nodes[j].parent) +
                           " routes keys to it");
        } else if (compare(separator, node.Key(n)) != 0) {
          faults.push_back(name + ": its greatest key is " + key_text(node.Key(n)) + ", but node " +
                           std::to_string(nodes[j].parent) + " gives " + key_text(separator));
        }
      }
      if (!leaf) continue;
      if (n == 0 && node.number() != p.last_leaf)
        faults.push_back(name + ": an empty leaf that is not the last leaf");
      for (int i = 1; i <= n; ++i) {
        const std::uint8_t* key = node.Key(i);
        if (node.Number(i) < 1) {
          faults.push_back(name + ": entry " + std::to_string(i) + " names record " +
                           std::to_string(node.Number(i)));
        }
        bool same_run = !previous_key.empty() && compare(previous_key.data(), key) == 0;
        if (!previous_key.empty() && i == 1 && compare(previous_key.data(), key) > 0) {
          faults.push_back(name + ": its first key " + key_text(key) +
                           " is below the previous leaf's last key " + key_text(previous_key.data()));
        }
        if (!same_run) run_records.clear();
        if (!run_records.insert(node.Number(i)).second) {
          faults.push_back(name + ": the pair " + key_text(key) + ", record " +
                           std::to_string(node.Number(i)) + " occurs twice");
        }
        previous_key.assign(key, key + key_length);
      }
    }
    if (bottom && !nodes.empty()) {
      if (nodes.front().node.number() != p.first_leaf) {
        faults.push_back("first leaf " + std::to_string(p.first_leaf) + ", but the leftmost leaf is " +
                         std::to_string(nodes.front().node.number()));
      }
      if (nodes.back().node.number() != p.last_leaf) {
        faults.push_back("last leaf " + std::to_string(p.last_leaf) + ", but the rightmost leaf is " +
                         std::to_string(nodes.back().node.number()));
      }
    }
  }

  BitmapPages bits(reader, p.bitmap_first, p.bitmap_last);
  CompareBitmap(bits, in_use, "nodes", faults);
  std::int64_t lowest_free = 1;
  while (lowest_free <= bits.numbers() && bits.Bit(lowest_free)) ++lowest_free;
  if (lowest_free != p.hint) {
    faults.push_back("hint " + std::to_string(p.hint) + ", but the lowest free node is " +
                     std::to_string(lowest_free));
  }
}

}  // namespace cardtool
