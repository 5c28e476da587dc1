/*
 * Builds lists from plain vectors, intersects and unites them, and compares the elements in order.
 * The first list's order carries into both results, while the order of what a union adds from the
 * second depends on the presence map limit. Long lists check spill files and a result that is also
 * an input.
 */
#include "storage/list_sets.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using namespace storage;

RecordList ListOf(const std::vector<std::int32_t>& numbers) {
  RecordList list;
  for (std::int32_t n : numbers) AddToList(list, n);
  return list;
}

using ListSets = StorageTest;

TEST_F(ListSets, IntersectionAndUnionWithAndWithoutThePresenceMap) {
  struct Case {
    std::vector<std::int32_t> first, second;
    std::vector<std::int32_t> intersection, union_with_map, union_by_scan;
  };
  // The first list keeps its duplicates: {4, 2, 4} with {4} gives {4, 4}. Numbers found only in
  // the second come once each, ascending with the map, in their own order by scan: {7} with {9, 9,
  // 8} gives {7, 8, 9} or {7, 9, 8}.
  const Case cases[] = {
      {{3, 1}, {2, 1, 5}, {1}, {3, 1, 2, 5}, {3, 1, 2, 5}},
      {{3, 1}, {5, 2}, {}, {3, 1, 2, 5}, {3, 1, 5, 2}},
      {{4, 2, 4}, {4}, {4, 4}, {4, 2, 4}, {4, 2, 4}},
      {{1, 2}, {}, {}, {1, 2}, {1, 2}},
      {{}, {1, 2}, {}, {1, 2}, {1, 2}},
      {{7}, {9, 9, 8}, {}, {7, 8, 9}, {7, 9, 8}},
  };
  for (std::size_t limit : {std::size_t{1} << 24, std::size_t{0}}) {
    SetPresenceMapLimit(limit);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << ", first of " << c.first.size());
      RecordList a = ListOf(c.first), b = ListOf(c.second), result;
      IntersectLists(a, b, result);
      EXPECT_EQ(Elements(result), c.intersection);
      // The result still holds the intersection here; the union must replace it, not append to it.
      UnionLists(a, b, result);
      EXPECT_EQ(Elements(result), limit ? c.union_with_map : c.union_by_scan);
      EXPECT_EQ(Elements(a), c.first);  // inputs unchanged
    }
  }
}

TEST_F(ListSets, LongListsSpillAndKeepTheirOrder) {
  std::vector<std::int32_t> odd, triple, expected;
  for (int i = 999; i >= 1; i -= 2) odd.push_back(i);
  for (int i = 3; i <= 1000; i += 3) triple.push_back(i);
  for (int i : odd) {
    if (i % 3 == 0) expected.push_back(i);
  }
  RecordList a = ListOf(odd), b = ListOf(triple), result;
  IntersectLists(a, b, result);
  EXPECT_EQ(Elements(result), expected);
  ClearList(result);
  UnionLists(a, b, result);
  // Of the 333 multiples of 3, 167 are odd and already among the 500.
  EXPECT_EQ(CountList(result), 500 + 166);  // the odd numbers and the even multiples of 3
  // The result may be one of the inputs: its numbers are read, then its
  // spill file goes.
  const std::string old_spill = a.spill_file;
  IntersectLists(a, b, a);
  EXPECT_EQ(Elements(a), expected);
  EXPECT_FALSE(storage::FileExists(old_spill));
}

}  // namespace
}  // namespace storagetest
