#include "storage/internal/btree_tree.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "storage/byte_order.h"
#include "storage/internal/allocation_bitmap.h"
#include "storage/internal/engine_state.h"
#include "storage/io_report.h"
#include "storage/page_file.h"
#include "storage/page_pool.h"

namespace storage {
bool IndexParamsUsable(const IndexParams& p) {
  int width = KeyTypeWidth(p.key_type);
  auto node_ok = [&](std::int32_t n) { return n >= 1 && n < p.bitmap_first; };
  return p.key_length >= 1 && p.key_length <= kMaxKeyLength && width != 0 && p.key_length >= width &&
         p.bitmap_first >= 1 && p.bitmap_last >= p.bitmap_first && p.hint >= 1 && p.hint <= p.bitmap_first &&
         node_ok(p.root) && node_ok(p.first_leaf) && node_ok(p.last_leaf);
}

Tree::Tree(const std::string& name, std::string_view routine)
    : name_(name), file_(PoolFileId(name)), routine_(routine) {
  assert(Engine().index_in_batch != std::int64_t{file_} && "an index used while its InsertKeys batch runs");
  // Only the fields matter to the tree (and Save writes only those back), so
  // they are read where the page lies.
  p = DecodeIndexParams(std::span<const std::uint8_t>(PeekPage(file_, 0).get(), kIndexParamsSize));
  saved_ = p;
  if (!IndexParamsUsable(p)) Damaged(kDamagedParameters);
  capacity_ = NodeCapacity(p.key_length);
  string_keys_ = p.key_type == kKeyString || p.key_type == kKeyString12;
}

KeyBuffer Tree::Key(std::span<const std::uint8_t> key) const {
  KeyBuffer bytes{};
  std::copy_n(key.data(), std::min<std::size_t>(key.size(), p.key_length), bytes.data());
  return bytes;
}

KeyBuffer Tree::TextKey(std::string_view text) const {
  KeyBuffer bytes{};
  std::size_t length = std::min<std::size_t>(text.size(), p.key_length - 1u);
  bytes[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.data(), length, bytes.data() + 1);
  return bytes;
}

void Tree::CheckNode(const std::uint8_t* bytes) const {
  std::uint8_t type = NodeType(bytes);
  if ((type != kIndexNode && type != kLeafNode) || NodeCount(bytes) > capacity_) Damaged(kDamagedNode);
}

Node Tree::Read(std::int32_t number) {
  if (number < 1 || number >= p.bitmap_first) Damaged(kDamagedLink);
  Node node(number, p.key_length);
  ReadPageOf(file_, number, node.bytes());
  CheckNode(node.Data());
  return node;
}

NodeView Tree::View(std::int32_t number) {
  if (number < 1 || number >= p.bitmap_first) Damaged(kDamagedLink);
  const LentPage page = PeekPage(file_, number);
  const std::uint8_t* bytes = page.get();
  // A search reads the node's count at its end and then keys from all over
  // it: the lines are asked for together rather than one after the other.
  for (int line = 0; line < 512; line += 64) __builtin_prefetch(bytes + line);
  CheckNode(bytes);
  return NodeView(number, p.key_length, page);
}

std::uint8_t* Tree::Edit(std::int32_t number) {
  if (number < 1 || number >= p.bitmap_first) Damaged(kDamagedLink);
  std::uint8_t* bytes = EditPage(file_, number);
  CheckNode(bytes);
  return bytes;
}

std::optional<NodeView> Tree::LeafInUse(std::int32_t number) {
  if (number < 1 || number >= p.bitmap_first) return std::nullopt;
  if (BitmapBitOf(number).page > p.bitmap_last - p.bitmap_first) return std::nullopt;
  if (TestNumberBit(name_, p.bitmap_first, number) != 1) return std::nullopt;
  const LentPage page = PeekPage(file_, number);
  if (NodeType(page.get()) != kLeafNode || NodeCount(page.get()) > capacity_) return std::nullopt;
  return NodeView(number, p.key_length, page);
}

void Tree::Write(const Node& node) { WritePageOf(file_, node.number(), node.bytes()); }

Path Tree::Descend(const std::uint8_t* key) {
  Path path;
  std::int32_t number = p.root;
  for (;;) {
    Step();
    path.push_back(number);
    NodeView node = View(number);
    if (node.IsLeaf()) return path;
    number = ChildFor(node, key);
  }
}

void Tree::Step() {
  if (++steps_ <= step_limit_) return;
  if (!limit_from_file_) {
    limit_from_file_ = true;
    // A sound operation visits each node at most twice (going down, then
    // along a level).
    step_limit_ = std::max(step_limit_, 2 * FilePageBound(name_) + 16);
    if (steps_ <= step_limit_) return;
  }
  Damaged(kDamagedLoop);
}

void Tree::Save() {
  save_pending_ = defer_saves_;
  if (defer_saves_) return;
  // Most operations leave the record as it was: the page need not change.
  if (p == saved_) return;
  // The fields from the hint to the key type, with the unused byte among
  // them as the page holds it.
  std::array<std::uint8_t, kIndexParamsSize> record;
  std::memcpy(record.data(), PeekPage(file_, 0).get(), record.size());
  EncodeIndexParams(p, record);
  PatchPage(file_, 0, kHintOffset,
            std::span<const std::uint8_t>(record).subspan(kHintOffset, kIndexFieldsEnd - kHintOffset));
  saved_ = p;
}

void Tree::Damaged(int code) const { ReportDamage(routine_, name_, code); }

}  // namespace storage
