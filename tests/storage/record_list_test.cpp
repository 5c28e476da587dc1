#include "storage/record_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "storage/btree_index.h"
#include "storage/byte_order.h"
#include "storage/file_helpers.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using namespace storage;

RecordList ListOf(int count, int base = 1) {
  RecordList list;
  for (int i = 0; i < count; ++i) AddToList(list, base + i);
  return list;
}

std::vector<std::int32_t> Range(int from, int to) {
  std::vector<std::int32_t> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

using RecordLists = StorageTest;

TEST_F(RecordLists, The129thNumberSpillsTheListToATemporaryFile) {
  RecordList list = ListOf(128);
  EXPECT_TRUE(list.spill_file.empty());
  EXPECT_EQ(PoolSlotCount(), 0);
  AddToList(list, 129);
  ASSERT_FALSE(list.spill_file.empty());
  EXPECT_EQ(list.spill_file.substr(0, 3), "xxx");
  EXPECT_EQ(list.spill_file.substr(8), ".LRF");
  EXPECT_TRUE(FileExists(list.spill_file));
  EXPECT_EQ(list.current_page, 2);
  EXPECT_EQ(I32At(list.buffer.data()), 129);
  EXPECT_EQ(I32At(list.buffer.data() + 4), 0);
  EXPECT_EQ(CurrentInList(list), 129);
  FlushAllPages();
  Bytes file = FileBytes(list.spill_file);
  ASSERT_EQ(file.size(), 3 * 512u);
  EXPECT_EQ(PageBytes(), DiskPage(list.spill_file, 0));  // page 0 is never written
  for (int k = 0; k < 128; ++k) EXPECT_EQ(I32At(&file[512 + 4 * k]), k + 1);
  EXPECT_EQ(I32At(&file[1024]), 129);
  std::string spill = list.spill_file;
  ClearList(list);
  EXPECT_FALSE(FileExists(spill));
  EXPECT_EQ(CountList(list), 0);
  EXPECT_EQ(FirstInList(list), 0);
}

TEST_F(RecordLists, AnAppenderLeavesTheListAndItsSpillFileAsAddToListDoes) {
  struct Case {
    const char* what;
    int before;     // numbers the list holds first
    bool at_first;  // its position moved to the first one
    int appended;
    std::uint16_t pool;
    bool write_through;
  };
  const Case cases[] = {
      {"a short list", 0, false, 5, 100, false},
      {"exactly one page", 0, false, 128, 100, false},
      {"the spill begins", 0, false, 129, 100, false},
      {"many pages", 0, false, 1000, 100, false},
      {"appended to a spilled list read from its start", 200, true, 300, 100, false},
      {"appended to a full first page", 128, true, 1, 100, false},
      {"a pool too small for the pages", 50, false, 700, 2, false},
      {"pages leaving a small pool in runs", 0, false, 3000, 10, false},
      {"written through", 0, false, 400, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStorageEngine();
    SetPoolSize(c.pool);
    SetWriteThrough(c.write_through);
    RecordList plain = ListOf(c.before);
    RecordList fast = ListOf(c.before);
    if (c.at_first) {
      FirstInList(plain);
      FirstInList(fast);
    }
    for (int i = 0; i < c.appended; ++i) AddToList(plain, 5000 + i);
    {
      ListAppender out(fast);
      for (int i = 0; i < c.appended; ++i) out.Add(5000 + i);
    }
    EXPECT_EQ(fast.count, plain.count);
    EXPECT_EQ(fast.position, plain.position);
    EXPECT_EQ(fast.current_page, plain.current_page);
    EXPECT_EQ(fast.buffer, plain.buffer);
    ASSERT_EQ(fast.spill_file.empty(), plain.spill_file.empty());
    if (!plain.spill_file.empty()) {
      FlushAllPages();
      EXPECT_EQ(FileBytes(fast.spill_file), FileBytes(plain.spill_file));
    }
    std::vector<std::int32_t> want = Range(1, c.before);
    for (int i = 0; i < c.appended; ++i) want.push_back(5000 + i);
    std::vector<std::int32_t> got;
    ForEachInList(fast, [&](std::int32_t e) { got.push_back(e); });
    EXPECT_EQ(got, want);
  }
}

TEST_F(RecordLists, NavigationStopsAtBothEnds) {
  RecordList empty;
  EXPECT_EQ(FirstInList(empty), 0);
  EXPECT_EQ(LastInList(empty), 0);
  EXPECT_EQ(NextInList(empty), 0);
  EXPECT_EQ(CurrentInList(empty), 0);
  RecordList list = ListOf(3, 10);
  EXPECT_EQ(NextInList(list), 0);  // appending left the last one current
  EXPECT_EQ(CurrentInList(list), 12);
  EXPECT_EQ(FirstInList(list), 10);
  EXPECT_EQ(PrevInList(list), 0);
  EXPECT_EQ(CurrentInList(list), 10);
}

TEST_F(RecordLists, AWalkOver300NumbersCrossesSpillPagesBothWays) {
  RecordList list = ListOf(300);
  EXPECT_EQ(Elements(list), Range(1, 300));
  std::vector<std::int32_t> back;
  for (std::int32_t n = LastInList(list); n != 0; n = PrevInList(list)) back.push_back(n);
  std::vector<std::int32_t> expected = Range(1, 300);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(back, expected);
  EXPECT_EQ(list.current_page, 1);
}

TEST_F(RecordLists, DeletingTheCurrentElementMakesTheNextOneCurrent) {
  struct Case {
    int count;
    int position;
    std::int32_t current_after;  // 0: none
  };
  const Case cases[] = {{5, 3, 4},       {5, 5, 0},     {5, 1, 2},  {300, 129, 130},
                        {300, 200, 201}, {129, 129, 0}, {129, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << "/" << c.position);
    RecordList list = ListOf(c.count);
    std::string old_spill = list.spill_file;
    FirstInList(list);
    for (int k = 1; k < c.position; ++k) NextInList(list);
    DeleteCurrentFromList(list);
    EXPECT_EQ(CountList(list), c.count - 1);
    EXPECT_EQ(CurrentInList(list), c.current_after);
    if (c.current_after == 0) {
      EXPECT_EQ(NextInList(list), 0);
    }
    std::vector<std::int32_t> expected = Range(1, c.count);
    expected.erase(expected.begin() + (c.position - 1));
    EXPECT_EQ(Elements(list), expected);
    if (!old_spill.empty()) {
      EXPECT_FALSE(FileExists(old_spill));
    }
    EXPECT_EQ(list.spill_file.empty(), c.count - 1 <= 128);
  }
}

TEST_F(RecordLists, ACopyOwnsItsSpillFile) {
  RecordList source = ListOf(200);
  FirstInList(source);
  NextInList(source);
  RecordList copy;
  CopyList(source, copy);
  EXPECT_NE(copy.spill_file, source.spill_file);
  EXPECT_EQ(CurrentInList(copy), 2);
  ClearList(source);
  EXPECT_EQ(Elements(copy), Range(1, 200));
  RecordList small = ListOf(3);
  RecordList small_copy;
  CopyList(small, small_copy);
  EXPECT_TRUE(small_copy.spill_file.empty());
  EXPECT_EQ(Elements(small_copy), Range(1, 3));
  EXPECT_EQ(LargestInList(copy), 200);
  EXPECT_TRUE(ListContains(copy, 150));
  EXPECT_FALSE(ListContains(copy, 201));
}

// The spill files in the current directory (the spill directory here).
std::vector<std::string> SpillFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().extension() == ".LRF") names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST_F(RecordLists, ASpillFileGoesWithItsListOnEveryWayOut) {
  std::string spill;
  {
    RecordList list = ListOf(200);
    spill = list.spill_file;
    ASSERT_TRUE(FileExists(spill));
  }
  EXPECT_FALSE(FileExists(spill)) << "at the end of the list's scope";

  RecordList first = ListOf(200);
  spill = first.spill_file;
  RecordList second = std::move(first);
  // NOLINTNEXTLINE(bugprone-use-after-move): what the move leaves is checked
  EXPECT_TRUE(first.spill_file.empty());
  EXPECT_EQ(CountList(first), 0);
  EXPECT_EQ(second.spill_file, spill);
  EXPECT_EQ(Elements(second), Range(1, 200));
  second = ListOf(3);
  EXPECT_FALSE(FileExists(spill)) << "when another list moves in";

  RecordList answer = ListOf(200);
  spill = answer.spill_file;
  storage::CreateIndex("L.NDX", 4, storage::kKeyString);
  FindKeys("L.NDX", "", KeyCondition::kAllKeys, answer);
  EXPECT_EQ(CountList(answer), 0);
  EXPECT_FALSE(FileExists(spill)) << "when a query answers into the list";

  // A damaged index whose leaves run in a loop is found out only after its
  // answer has spilled; the report unwinds through the list being filled.
  for (int i = 1; i <= 120; ++i) InsertKey("L.NDX", i, std::to_string(i % 100));
  FlushAllPages();
  Bytes index = FileBytes("L.NDX");
  const storage::IndexParams p = storage::DecodeIndexParams(index);
  ASSERT_NE(p.first_leaf, p.last_leaf);
  storage::PutI32(&index[p.last_leaf * 512u + 506], p.first_leaf);
  ResetStorageEngine();
  WriteFileBytes("L.NDX", index);
  ExpectReport([] {
    RecordList found;
    FindKeys("L.NDX", "", KeyCondition::kAllKeys, found);
  });
  EXPECT_EQ(SpillFiles(), std::vector<std::string>{}) << "when the error report ends the command";
}

TEST_F(RecordLists, SpillPagesComeThroughThePool) {
  // A walk reads each spill page from disk at most once while it stays.
  RecordList list = ListOf(1000);
  FlushAllPages();
  DropFilePages(list.spill_file);
  std::uint64_t before = PoolDiskReads();
  Elements(list);
  Elements(list);
  EXPECT_EQ(PoolDiskReads() - before, 8u);
}

}  // namespace
}  // namespace storagetest
