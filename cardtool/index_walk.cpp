#include "cardtool/index_walk.h"

#include "storage/index_keys.h"

namespace cardtool {

std::vector<std::string> IndexParamProblems(const storage::IndexParams& p, std::int64_t page_count) {
  std::vector<std::string> problems;
  if (p.kind != storage::kIndexFileKind)
    problems.push_back("file kind " + std::to_string(p.kind) + ", not 0");
  int width = storage::KeyTypeWidth(p.key_type);
  if (width == 0) problems.push_back("key type " + std::to_string(p.key_type) + " is not defined");
  if (p.key_length < 1 || p.key_length > storage::kMaxKeyLength) {
    problems.push_back("key length " + std::to_string(p.key_length) +
                       " leaves room for fewer than 2 entries a node");
  } else if (width != 0 && p.key_length < width) {
    problems.push_back("key length " + std::to_string(p.key_length) + " is shorter than its key type");
  }
  if (p.bitmap_first < 2 || p.bitmap_last < p.bitmap_first) {
    // Without a bitmap above them the nodes have no range to be checked in.
    problems.push_back("bitmap pages " + std::to_string(p.bitmap_first) + ".." +
                       std::to_string(p.bitmap_last) + " are not a run above the nodes");
    return problems;
  }
  if (p.bitmap_last >= page_count) {
    problems.push_back("bitmap page " + std::to_string(p.bitmap_last) + " lies beyond the end of the file (" +
                       std::to_string(page_count) + " pages)");
  }
  const std::int32_t last_node = p.bitmap_first - 1;  // bitmap_first is 2 or more here
  auto check_node = [&](const char* what, std::int32_t n) {
    if (n < 1 || n > last_node) {
      problems.push_back(std::string(what) + " " + std::to_string(n) + " is outside the nodes 1.." +
                         std::to_string(last_node));
    }
  };
  check_node("root", p.root);
  check_node("first leaf", p.first_leaf);
  check_node("last leaf", p.last_leaf);
  if (p.hint < 1 || p.hint > p.bitmap_first) {
    problems.push_back("hint " + std::to_string(p.hint) + " is outside the node numbers");
  }
  return problems;
}

IndexWalk WalkIndex(PageReader& reader, const storage::IndexParams& p) {
  IndexWalk walk;
  int key_length = p.key_length;
  int capacity = storage::NodeCapacity(key_length);
  std::vector<bool> seen(static_cast<std::size_t>(p.bitmap_first), false);

  std::vector<WalkedNode> wanted(1);
  wanted[0].node = storage::Node(p.root, key_length);
  while (!wanted.empty()) {
    std::vector<WalkedNode> level;
    for (WalkedNode& item : wanted) {
      std::int32_t number = item.node.number();
      std::string where = "node " + std::to_string(number);
      if (number < 1 || number >= p.bitmap_first) {
        walk.problems.push_back("node " + std::to_string(item.parent) + " names child " +
                                std::to_string(number) + ", outside the nodes");
        continue;
      }
      if (seen[number]) {
        walk.problems.push_back(where + " is reached twice (a loop or a shared child)");
        continue;
      }
      seen[number] = true;
      if (!reader.Read(number, &item.node.bytes())) {
        walk.problems.push_back(where + " lies beyond the end of the file");
        continue;
      }
      level.push_back(item);
    }
    std::vector<WalkedNode> next;
    for (const WalkedNode& item : level) {
      const storage::Node& node = item.node;
      if (node.Type() != storage::kIndexNode || node.Count() > capacity) continue;
      for (int i = 1; i <= node.Count(); ++i) {
        WalkedNode child;
        child.node = storage::Node(node.Number(i), key_length);
        child.parent = node.number();
        child.separator.emplace(node.Key(i), node.Key(i) + key_length);
        next.push_back(std::move(child));
      }
      if (node.Next() == 0) {
        WalkedNode child;
        child.node = storage::Node(node.LastChild(), key_length);
        child.parent = node.number();
        next.push_back(std::move(child));
      }
    }
    walk.levels.push_back(std::move(level));
    wanted = std::move(next);
  }
  return walk;
}

}  // namespace cardtool
