#include "storage/btree_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "storage/byte_order.h"
#include "storage/index_keys.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::DeleteKey;
using storage::FindKeys;
using storage::InsertKey;
using storage::RecordList;

// The list's numbers; the list is cleared.
std::vector<std::int32_t> Numbers(RecordList& list) {
  std::vector<std::int32_t> out = Elements(list);
  storage::ClearList(list);
  return out;
}

class Index : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    storage::CreateIndex("X.NDX", 26, storage::kKeyString);
  }
  std::vector<std::int32_t> Find(std::string_view key, storage::KeyCondition condition) {
    RecordList list;
    FindKeys("X.NDX", key, condition, list);
    return Numbers(list);
  }
  std::vector<std::int32_t> Match(std::string_view text, storage::MatchMode mode) {
    RecordList list;
    storage::MatchKeys("X.NDX", text, mode, list);
    return Numbers(list);
  }
  std::vector<std::int32_t> MatchAt(std::string_view text, std::uint8_t position) {
    RecordList list;
    storage::MatchKeysAt("X.NDX", text, position, list);
    return Numbers(list);
  }
  static PageBytes Flushed(int page) {
    storage::FlushAllPages();
    return DiskPage("X.NDX", page);
  }
  // Entry i of a node page: its number and its key's characters.
  static std::int32_t EntryNumber(const PageBytes& node, int i) { return I32At(&node[30 * (i - 1)]); }
  static std::string EntryKey(const PageBytes& node, int i) {
    const std::uint8_t* key = &node[30 * (i - 1) + 4];
    return std::string(reinterpret_cast<const char*>(key + 1), key[0]);
  }
  void InsertAscending(int count) {
    for (int i = 1; i <= count; ++i) InsertKey("X.NDX", i, KeyName(i));
  }
};

TEST_F(Index, ANewIndexIsAnEmptyRootOverOneEmptyLeaf) {
  storage::FlushAllPages();
  Bytes file = FileBytes("X.NDX");
  ASSERT_EQ(file.size(), 4 * 512u);
  EXPECT_EQ(Bytes(file.begin() + 256, file.begin() + 297),
            (Bytes{6, 'V', 'E', 'R', '1', '.', '7', 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 26,
                   0, 1,   0,   0,   0,   2,   0,   0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(I32At(&file[512]), 2);  // the root's last child
  EXPECT_EQ(file[512 + 510], 1);
  EXPECT_EQ(file[512 + 511], 0);
  EXPECT_EQ(file[1024 + 510], 2);
  EXPECT_EQ(file[1536], 0xC0);
  for (storage::KeyCondition condition :
       {storage::KeyCondition::kAllKeys, storage::KeyCondition::kKeysLessOrEqual,
        storage::KeyCondition::kKeysEqual})
    EXPECT_TRUE(Find("A", condition).empty());
  EXPECT_TRUE(Match("A", storage::MatchMode::kContains).empty());
}

TEST_F(Index, The17thAscendingKeySplitsTheLeaf) {
  InsertAscending(17);
  PageBytes root = Flushed(1), left = Flushed(3), right = Flushed(2);
  EXPECT_EQ(root[511], 1);
  EXPECT_EQ(EntryNumber(root, 1), 3);
  EXPECT_EQ(EntryKey(root, 1), "K08");
  EXPECT_EQ(I32At(&root[30]), 2);  // last child: the old leaf
  ASSERT_EQ(left[511], 8);
  ASSERT_EQ(right[511], 9);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(EntryKey(left, i), KeyName(i));
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(EntryKey(right, i), KeyName(i + 8));
  EXPECT_EQ(I32At(&left[502]), 0);
  EXPECT_EQ(I32At(&left[506]), 2);
  EXPECT_EQ(I32At(&right[502]), 3);
  EXPECT_EQ(I32At(&right[506]), 0);
  EXPECT_EQ(left[510], 2);
  EXPECT_TRUE(std::all_of(left.begin() + 8 * 30, left.begin() + 502, [](auto b) { return b == 0; }));
  PageBytes params = Flushed(0);
  EXPECT_EQ(I32At(&params[263]), 4);  // hint
  EXPECT_EQ(I32At(&params[267]), 4);  // the bitmap moved up one page
  EXPECT_EQ(I32At(&params[282]), 3);  // first leaf
  EXPECT_EQ(I32At(&params[286]), 2);  // last leaf
  EXPECT_EQ(Flushed(4)[0], 0xE0);
  std::vector<std::int32_t> all(17);
  for (int i = 0; i < 17; ++i) all[i] = i + 1;
  EXPECT_EQ(Find("", storage::KeyCondition::kAllKeys), all);
}

TEST_F(Index, EqualKeysListTheNewestFirstAndAPairOccursOnce) {
  for (std::int32_t r : {5, 9, 7}) InsertKey("X.NDX", r, "SMITH");
  InsertKey("X.NDX", 3, "JONES");
  EXPECT_EQ(Find("SMITH", storage::KeyCondition::kKeysEqual), (std::vector<std::int32_t>{7, 9, 5}));
  InsertKey("X.NDX", 9, "SMITH");
  EXPECT_EQ(Find("SMITH", storage::KeyCondition::kKeysEqual), (std::vector<std::int32_t>{9, 7, 5}));
  DeleteKey("X.NDX", 0, "SMITH");
  EXPECT_TRUE(Find("SMITH", storage::KeyCondition::kKeysEqual).empty());
  EXPECT_EQ(Find("", storage::KeyCondition::kAllKeys), (std::vector<std::int32_t>{3}));
  DeleteKey("X.NDX", 4, "JONES");  // not there: ignored
  EXPECT_EQ(Find("JONES", storage::KeyCondition::kKeysEqual), (std::vector<std::int32_t>{3}));
}

TEST_F(Index, DeletingReshapesOnlyWhereALeafEmptiesOrLosesItsLastKey) {
  InsertAscending(17);
  DeleteKey("X.NDX", 8, KeyName(8));  // the left leaf's last key: the separator follows
  EXPECT_EQ(EntryKey(Flushed(1), 1), "K07");
  for (int i = 1; i <= 6; ++i) DeleteKey("X.NDX", i, KeyName(i));
  DeleteKey("X.NDX", 7, KeyName(7));  // the left leaf's only entry: the leaf goes
  PageBytes root = Flushed(1), leaf = Flushed(2), params = Flushed(0);
  EXPECT_EQ(root[511], 0);
  EXPECT_EQ(I32At(&root[0]), 2);
  EXPECT_EQ(I32At(&leaf[502]), 0);
  EXPECT_EQ(I32At(&params[263]), 3);  // node 3 is free again
  EXPECT_EQ(I32At(&params[282]), 2);
  EXPECT_EQ(Flushed(4)[0], 0xC0);
  for (int i = 9; i <= 17; ++i) DeleteKey("X.NDX", i, KeyName(i));
  leaf = Flushed(2);
  EXPECT_EQ(leaf[511], 0);  // the last leaf stays, empty
  EXPECT_EQ(leaf[510], 2);
  EXPECT_TRUE(Find("", storage::KeyCondition::kAllKeys).empty());
  InsertKey("X.NDX", 1, "AGAIN");
  EXPECT_EQ(Find("AGAIN", storage::KeyCondition::kKeysEqual), (std::vector<std::int32_t>{1}));
}

TEST_F(Index, TextMatchesBeginContainAndStandAtAPosition) {
  const char* names[] = {"ABLE", "BAKER", "BAXTER", "BE", "BROWN", "CARR", "ZBA"};
  for (int i = 0; i < 7; ++i) InsertKey("X.NDX", i + 1, names[i]);
  EXPECT_EQ(Match("BA", storage::MatchMode::kBeginsWith), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(Match("BA", storage::MatchMode::kContains), (std::vector<std::int32_t>{2, 3, 7}));
  EXPECT_EQ(Match("R", storage::MatchMode::kEndsWith), (std::vector<std::int32_t>{2, 3, 6}));
  EXPECT_EQ(Match("A", storage::MatchMode::kBeginsWith), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(Match("BAXTERS", storage::MatchMode::kBeginsWith).empty());
  EXPECT_TRUE(Match("", storage::MatchMode::kBeginsWith).empty());
  EXPECT_TRUE(Match("", storage::MatchMode::kContains).empty());
  EXPECT_TRUE(Match("B", static_cast<storage::MatchMode>(9)).empty());
  EXPECT_EQ(MatchAt("", 1).size(), 7u);
  EXPECT_EQ(MatchAt("B", 1), (std::vector<std::int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(MatchAt("AX", 2), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(MatchAt("E", 2), (std::vector<std::int32_t>{4}));
  EXPECT_TRUE(MatchAt("RR", 4).empty());  // CARR is too short for characters 4 and 5
}

TEST_F(Index, ConditionsTakeRunsInKeyOrder) {
  storage::CreateIndex("TAG.NDX", 2, storage::kKeyString);
  InsertKey("TAG.NDX", 1, "0");
  InsertKey("TAG.NDX", 2, "1");
  InsertKey("TAG.NDX", 3, "0");
  RecordList list;
  FindKeys("TAG.NDX", "1", storage::KeyCondition::kKeysLessOrEqual, list);
  EXPECT_EQ(Numbers(list), (std::vector<std::int32_t>{3, 1, 2}));
  struct Case {
    storage::KeyCondition condition;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {storage::KeyCondition::kKeysLess, {3, 1}},  {storage::KeyCondition::kKeysEqual, {3, 1}},
      {storage::KeyCondition::kKeysNotEqual, {2}}, {storage::KeyCondition::kKeysGreaterOrEqual, {3, 1, 2}},
      {storage::KeyCondition::kKeysGreater, {2}},  {static_cast<storage::KeyCondition>(9), {}}};
  for (const Case& c : cases) {
    FindKeys("TAG.NDX", c.condition == storage::KeyCondition::kKeysLess ? "1" : "0", c.condition, list);
    EXPECT_EQ(Numbers(list), c.expected) << int(c.condition);
  }
}

TEST_F(Index, KeyTypesCompareByValue) {
  struct Case {
    std::uint8_t type;
    Bytes a, b;
    int sign;
  };
  const Case cases[] = {
      {storage::kKeyUnsigned8, {200}, {100}, 1},
      {storage::kKeySigned8, {200}, {100}, -1},
      {storage::kKeySigned16, {0xFF, 0xFF}, {1, 0}, -1},
      {storage::kKeyUnsigned16, {0xFF, 0xFF}, {1, 0}, 1},
      {storage::kKeySigned32, {0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, -1},
      {storage::kKeyReal48, {129, 0, 0, 0, 0, 0}, {130, 0, 0, 0, 0, 0}, -1},          // 1 < 2
      {storage::kKeyReal48, {129, 0, 0, 0, 0, 0x80}, {0, 9, 9, 9, 9, 9}, -1},         // -1 < 0
      {storage::kKeyReal48, {129, 0, 0, 0, 0, 0x40}, {129, 0xFF, 0, 0, 0, 0x3F}, 1},  // 1.5 > 1.49
      {storage::kKeyReal48, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}, 0},               // zeros
      {storage::kKeyString, {2, 'A', 'B', 'Z'}, {3, 'A', 'B', 'C'}, -1},
      {storage::kKeyString12, {1, 'B', 0, 0}, {3, 'A', 'B', 'C'}, 1},
      {storage::kKeyString, {1, 0xE9, 1, 2}, {1, 'z', 3, 4}, 1},         // unsigned bytes
      {storage::kKeyString, {9, 'A', 'B', 'C'}, {3, 'A', 'B', 'C'}, 0},  // length capped
  };
  for (const Case& c : cases) {
    int sign = storage::CompareKeys(c.type, static_cast<int>(c.a.size()), c.a.data(), c.b.data());
    EXPECT_EQ((sign > 0) - (sign < 0), c.sign) << int(c.type);
  }
  EXPECT_DOUBLE_EQ(storage::Real48Value(Bytes{129, 0, 0, 0, 0, 0x40}.data()), 1.5);
  EXPECT_DOUBLE_EQ(storage::Real48Value(Bytes{126, 0, 0, 0, 0, 0x80}.data()), -0.125);

  storage::CreateIndex("N.NDX", 4, storage::kKeySigned32);
  for (std::int32_t v : {5, -7, 100, 0}) {
    Bytes key = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    InsertKey("N.NDX", v + 10, key);
  }
  RecordList list;
  FindKeys("N.NDX", Bytes(4), storage::KeyCondition::kAllKeys, list);
  EXPECT_EQ(Numbers(list), (std::vector<std::int32_t>{3, 10, 15, 110}));
}

TEST_F(Index, StoredKeysKeepTheCallersBytesButOnlyTheCharactersCount) {
  Bytes field = {3, 'A', 'B', 'C', 'x', 'y'};  // a card field with leftovers after its text
  field.resize(26, 0x5A);
  InsertKey("X.NDX", 4, field);
  PageBytes leaf = Flushed(2);
  EXPECT_TRUE(std::equal(field.begin(), field.end(), leaf.begin() + 4));
  EXPECT_EQ(Find("ABC", storage::KeyCondition::kKeysEqual), (std::vector<std::int32_t>{4}));
  DeleteKey("X.NDX", 4, "ABC");
  EXPECT_TRUE(Find("", storage::KeyCondition::kAllKeys).empty());
}

TEST_F(Index, UnusableKeyLayoutsAreRefused) {
  EXPECT_EQ(ExpectReport([] { storage::CreateIndex("B.NDX", 246, storage::kKeyString); }),
            ReportLines(209, "READ", "B.NDX", "CreateIndex"));
  EXPECT_EQ(ExpectReport([] { storage::CreateIndex("B.NDX", 2, storage::kKeySigned32); }),
            ReportLines(200, "READ", "B.NDX", "CreateIndex"));
  EXPECT_EQ(ExpectReport([] { storage::CreateIndex("B.NDX", 8, 9); }),
            ReportLines(200, "READ", "B.NDX", "CreateIndex"));
}

// Random insertions and deletions against a model: keys in order, equal keys
// newest first. Long keys (3 entries a node) make the tree deep; a pool of
// two pages with write-through, as on a machine short of memory, sends
// every change to the disk and reads most pages back.
TEST_F(Index, RandomChangesMatchAModel) {
  struct Setting {
    int key_length;
    std::uint16_t pool;
  };
  for (Setting setting : {Setting{122, 256}, Setting{26, 256}, Setting{36, 2}}) {
    int key_length = setting.key_length;
    SCOPED_TRACE(key_length);
    storage::SetPoolSize(setting.pool);
    storage::SetWriteThrough(setting.pool == 2);
    storage::CreateIndex("R.NDX", static_cast<std::uint8_t>(key_length), storage::kKeyString);
    std::mt19937 random(static_cast<unsigned>(key_length));
    std::vector<std::pair<std::string, std::int32_t>> model;  // in index order
    auto position = [&](const std::string& key) {
      return std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first >= key; });
    };
    for (int step = 0; step < 3000; ++step) {
      std::string key = KeyName(static_cast<int>(random() % 60));
      auto record = static_cast<std::int32_t>(1 + random() % 40);
      auto pair = std::find(model.begin(), model.end(), std::make_pair(key, record));
      if (random() % 3 != 0) {
        if (pair != model.end()) model.erase(pair);
        model.insert(position(key), {key, record});
        InsertKey("R.NDX", record, key);
      } else {
        if (pair != model.end()) model.erase(pair);
        DeleteKey("R.NDX", record, key);
      }
      if (step % 500 == 499) {
        RecordList list;
        FindKeys("R.NDX", "", storage::KeyCondition::kAllKeys, list);
        std::vector<std::int32_t> expected;
        for (auto& e : model) expected.push_back(e.second);
        ASSERT_EQ(Numbers(list), expected) << "step " << step;
      }
    }
    for (int k = 0; k < 60; k += 7) {
      std::vector<std::int32_t> expected;
      for (auto& e : model) {
        if (e.first == KeyName(k)) expected.push_back(e.second);
      }
      RecordList list;
      FindKeys("R.NDX", KeyName(k), storage::KeyCondition::kKeysEqual, list);
      EXPECT_EQ(Numbers(list), expected) << KeyName(k);
    }
  }
}

TEST_F(Index, DamagedNodesAreReportedNotFollowed) {
  InsertAscending(17);
  storage::FlushAllPages();
  Bytes good = FileBytes("X.NDX");
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    storage::KeyCondition condition;
    int code;
  };
  const Case cases[] = {
      {"entry count above capacity", 512 + 511, 17, storage::KeyCondition::kKeysEqual, 201},
      {"child beyond the nodes", 512 + 0, 99, storage::KeyCondition::kKeysEqual, 202},
      {"leaves in a loop", 1024 + 506, 3, storage::KeyCondition::kAllKeys, 203},
      {"node type", 3 * 512 + 510, 9, storage::KeyCondition::kAllKeys, 201},
      {"key length 0", 276, 0, storage::KeyCondition::kAllKeys, 200},
      {"root out of range", 278, 0, storage::KeyCondition::kAllKeys, 200},
      {"first leaf in the bitmap", 282, 4, storage::KeyCondition::kAllKeys, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    file[c.offset] = c.value;
    storage::ResetStorageEngine();
    WriteFileBytes("X.NDX", file);
    EXPECT_EQ(ExpectReport([&] { Find("K01", c.condition); }),
              ReportLines(c.code, "READ", "X.NDX", "FindKeys"));
  }
}

// A walk along every leaf asks ahead for the leaves their parents list, but
// follows the leaf chain: parents that list other leaves, or nodes that are
// not there, change neither what it finds nor what it reports (none).
TEST_F(Index, WalksFollowTheLeafChainWhateverTheParentsList) {
  InsertAscending(300);
  storage::FlushAllPages();
  const std::vector<std::int32_t> all = Find("", storage::KeyCondition::kAllKeys);
  const std::vector<std::int32_t> k1 = Match("1", storage::MatchMode::kContains);
  ASSERT_EQ(all.size(), 300u);
  Bytes file = FileBytes("X.NDX");
  // The parent of the first leaf: down the first children from the root.
  std::int32_t parent = I32At(&file[278]);
  for (;;) {
    const std::int32_t child = I32At(&file[512u * static_cast<std::uint32_t>(parent)]);
    if (file[512u * static_cast<std::uint32_t>(child) + 510] == 2) break;
    parent = child;
  }
  const std::size_t at = 512u * static_cast<std::uint32_t>(parent);
  ASSERT_GE(file[at + 511], 3);
  storage::PutI32(&file[at + 30], 99999);                 // a child beyond the nodes
  storage::PutI32(&file[at + 60], I32At(&file[at + 0]));  // a leaf listed twice
  storage::ResetStorageEngine();
  WriteFileBytes("X.NDX", file);
  EXPECT_EQ(Find("", storage::KeyCondition::kAllKeys), all);
  EXPECT_EQ(Match("1", storage::MatchMode::kContains), k1);
}

// A bitmap that calls a node in use free (with the hint on it) would hand
// that number to the next split, whose new page replaces the node being
// split: reported, not followed into a copy of a node that is gone.
TEST_F(Index, ASplitOntoANodeInUseIsReported) {
  InsertAscending(17);  // leaves 3 and 2, the bitmap on page 4
  storage::FlushAllPages();
  Bytes file = FileBytes("X.NDX");
  file[4 * 512] = 0xA0;  // node 2 marked free
  file[263] = 2;         // and named the lowest free number
  storage::ResetStorageEngine();
  WriteFileBytes("X.NDX", file);
  for (int i = 18; i <= 24; ++i) InsertKey("X.NDX", i, KeyName(i));  // leaf 2 is full
  EXPECT_EQ(ExpectReport([] { InsertKey("X.NDX", 25, KeyName(25)); }),
            ReportLines(201, "READ", "X.NDX", "InsertKey"));
}

}  // namespace
}  // namespace storagetest
