// B-tree index files: keys mapped to record numbers.
//
// An index is a B+-tree in one page file. Page 0 holds the parameter record;
// every other page in use is a node whose number is its page number; the
// allocation bitmap of node numbers lies above the highest node page and
// moves up as nodes are added.
//
// Parameter record, 297 bytes, little-endian, 32-bit fields signed (the
// head of page_file.h, then the index's own fields; values after creation in
// brackets):
//
//   offset  size  field
//   0       256   unused, zero
//   256     7     version text: length byte 6, "VER1.7" (written, never examined)
//   263     4     hint: the lowest free node number (3)
//   267     4     first bitmap page (3)
//   271     4     last bitmap page (3)
//   275     1     file kind: 0
//   276     1     key length, 1 to 255
//   277     1     unused, zero
//   278     4     root node (1)
//   282     4     first leaf (2)
//   286     4     last leaf (2)
//   290     1     key type (index_keys.h)
//   291     6     reserved, zero
//
// Nodes are laid out as btree_node.h describes.
//
// Entries are in key order; equal keys list the most recently inserted first
// (a pair (key, record) occurs once). An index node's entry i holds child Ci
// and the greatest key under it; only the rightmost index node of a level
// uses its last child. Nodes of a level are linked both ways; leaves run from
// the first leaf to the last, and only the last leaf may be empty. The root
// stays the root and the tree never loses height; nodes are removed only when
// a node with a right neighbour loses its single entry, and never merged.
//
// A damaged file (a parameter field that cannot be right, a node count above
// M, a link outside 1 .. first bitmap page - 1, a walk that does not end) is
// reported through the I/O error report (codes in io_report.h).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "storage/btree_node.h"
#include "storage/byte_order.h"
#include "storage/index_keys.h"
#include "storage/page_file.h"
#include "storage/record_list.h"

namespace storage {

inline constexpr std::size_t kIndexKeyLengthOffset = 276;
inline constexpr std::size_t kIndexRootOffset = 278;
inline constexpr std::size_t kIndexFirstLeafOffset = 282;
inline constexpr std::size_t kIndexLastLeafOffset = 286;
inline constexpr std::size_t kIndexKeyTypeOffset = 290;
inline constexpr std::size_t kIndexFieldsEnd = 291;  // the reserved bytes follow
inline constexpr std::size_t kIndexParamsSize = 297;
static_assert(kIndexKeyLengthOffset == kParameterHeadSize && kIndexKeyTypeOffset + 1 == kIndexFieldsEnd);
// Key lengths above this leave a node room for fewer than two entries, which
// a split cannot work with.
inline constexpr int kMaxKeyLength = 245;

// The fields of the parameter record (from the hint on), as they stand after
// CreateIndex. The unused and reserved bytes are not among them: they stay as
// the page holds them.
struct IndexParams {
  std::int32_t hint = 3;
  std::int32_t bitmap_first = 3;
  std::int32_t bitmap_last = 3;
  std::uint8_t kind = kIndexFileKind;
  std::uint8_t key_length = 0;
  std::int32_t root = 1;
  std::int32_t first_leaf = 2;
  std::int32_t last_leaf = 2;
  std::uint8_t key_type = 0;

  bool operator==(const IndexParams&) const = default;
};

// REQUIRES for both: the record holds at least kIndexFieldsEnd bytes.
inline IndexParams DecodeIndexParams(std::span<const std::uint8_t> record) {
  assert(record.size() >= kIndexFieldsEnd);
  const ParameterHead head = DecodeParameterHead(record);
  const std::uint8_t* b = record.data();
  IndexParams p;
  p.hint = head.hint;
  p.bitmap_first = head.first_page;
  p.bitmap_last = head.second_page;
  p.kind = head.kind;
  p.key_length = b[kIndexKeyLengthOffset];
  p.root = GetI32(b + kIndexRootOffset);
  p.first_leaf = GetI32(b + kIndexFirstLeafOffset);
  p.last_leaf = GetI32(b + kIndexLastLeafOffset);
  p.key_type = b[kIndexKeyTypeOffset];
  return p;
}
// Writes the fields into the record, leaving its other bytes alone.
void EncodeIndexParams(const IndexParams& params, std::span<std::uint8_t> record);

// FindKeys conditions (stored as these numbers wherever a condition is kept).
enum class KeyCondition : std::uint8_t {
  kAllKeys = 0,
  kKeysLess = 1,
  kKeysLessOrEqual = 2,
  kKeysEqual = 3,
  kKeysNotEqual = 4,
  kKeysGreaterOrEqual = 5,
  kKeysGreater = 6,
};
// MatchKeys modes.
enum class MatchMode : std::uint8_t { kBeginsWith = 0, kContains = 1, kEndsWith = 2 };

// Creates the file with an empty tree, replacing any file of that name: the
// root (page 1, an index node with no entries whose last child is page 2),
// the empty leaf (page 2), the bitmap (page 3) with 1 and 2 in use. A key
// length of 0 or above 245, or an undefined key type (or one wider than the
// key), is refused through the error report.
void CreateIndex(const std::string& name, std::uint8_t key_length, std::uint8_t key_type);

// Keys come as the caller's key bytes (the first key-length bytes count; a
// shorter span is padded with zeros), or as text for a string key.
//
// InsertKey and DeleteKey learn whether the pair is there, and in which leaf,
// from the file's record-number cache (index_cache.h) instead of walking the
// whole run of equal keys; the file's bytes come out the same, but the pages
// the walk would have read are not read (so the pool's replacement order can
// differ from a literal walk). The first update of a file walks all its
// leaves once to make the cache.
//
// Enters (key, record), removing an equal pair first; record 0 would remove
// every entry of the key first.
void InsertKey(const std::string& name, std::int32_t record, std::span<const std::uint8_t> key);
void InsertKey(const std::string& name, std::int32_t record, std::string_view text);
// InsertKey for a batch of pairs into one index, in the order `next` gives
// them (it returns false when there are no more). The index's bytes come out
// as after that many InsertKey calls; its parameter record is decoded once
// for the batch and its record-number cache set up once. REQUIRES: nothing
// else uses the index until the batch ends (`next` may report progress).
using NextPair = std::function<bool(std::int32_t& record, std::span<const std::uint8_t>& key)>;
void InsertKeys(const std::string& name, const NextPair& next);
// Removes (key, record); record 0 removes every entry of the key.
void DeleteKey(const std::string& name, std::int32_t record, std::span<const std::uint8_t> key);
void DeleteKey(const std::string& name, std::int32_t record, std::string_view text);
// The record numbers, in key order, of the entries that meet the condition
// (kAllKeys ... kKeysGreater); any other condition gives an empty list.
void FindKeys(const std::string& name, std::span<const std::uint8_t> key, KeyCondition condition,
              RecordList& list);
void FindKeys(const std::string& name, std::string_view text, KeyCondition condition, RecordList& list);
// FindKeys with the same walk over the leaves, but the list receives only the
// record numbers that `keep` accepts (in the same order).
void FindKeysWhere(const std::string& name, std::span<const std::uint8_t> key, KeyCondition condition,
                   const std::function<bool(std::int32_t)>& keep, RecordList& list);
// Keys read as strings: kBeginsWith, kContains or kEndsWith the text. An
// empty text gives an empty list.
void MatchKeys(const std::string& name, std::string_view text, MatchMode mode, RecordList& list);
// Keys whose characters from `position` (from 1; 0 counts as 1) on hold the
// text; an empty text matches every entry.
void MatchKeysAt(const std::string& name, std::string_view text, std::uint8_t position, RecordList& list);

}  // namespace storage
