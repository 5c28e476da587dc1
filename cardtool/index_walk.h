// Reading an index file's tree level by level, for dump and verify.
//
// The walk starts at the root and takes each level's nodes in the order
// their parents name them (entries, then a rightmost node's last child), so
// it does not trust the sibling links it is asked to check. It never follows
// a node twice and stops at nodes it cannot read; what it could not follow is
// listed as problems.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cardtool/page_reader.h"
#include "storage/btree_index.h"
#include "storage/btree_node.h"

namespace cardtool {

struct WalkedNode {
  storage::Node node;
  std::int32_t parent = 0;                             // 0 for the root
  std::optional<std::vector<std::uint8_t>> separator;  // what the parent says is its greatest key
};

struct IndexWalk {
  std::vector<std::vector<WalkedNode>> levels;
  std::vector<std::string> problems;
};

// REQUIRES: params passed the parameter checks (key length, node range).
IndexWalk WalkIndex(PageReader& reader, const storage::IndexParams& params);

// The checks on an index parameter record that a walk depends on; empty
// when it can be walked.
std::vector<std::string> IndexParamProblems(const storage::IndexParams& params, std::int64_t page_count);

}  // namespace cardtool
