// The record-number cache of the index files must not change a byte: the
// same changes made with and without it leave the same files, also when the
// pool loses changed pages or the file is replaced behind the cache, and it
// must spare the walk along a long run of equal keys.
#include "storage/internal/index_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/exit_chain.h"
#include "storage/btree_index.h"
#include "storage/byte_order.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage/index_keys.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::DeleteKey;
using storage::InsertKey;

std::vector<std::int32_t> Numbers(const std::string& name, std::string_view key,
                                  storage::KeyCondition condition) {
  storage::RecordList list;
  storage::FindKeys(name, key, condition, list);
  return Elements(list);
}

enum class Op { kInsert, kDelete, kFlush, kDropChanges };

struct Step {
  Op op;
  std::string key;
  std::int32_t record = 0;
};

struct Setting {
  const char* what;
  int key_length;
  std::uint16_t pool;
  bool write_through;
  int records;  // record numbers drawn from 1 .. records
  int steps;
  bool drops;        // changed pages dropped unwritten now and then
  bool odd_records;  // entries with record 0 and above the cache's range for a while
  int height;        // levels the tree reaches at least
};

// The levels of the tree in a file image, from the root down its first children.
int Height(const Bytes& file) {
  std::int32_t node = I32At(&file[278]);
  for (int levels = 1;; ++levels) {
    const std::uint8_t* page = &file[512u * static_cast<std::uint32_t>(node)];
    if (page[510] == 2 || levels > 20) return levels;
    node = I32At(page);
  }
}

// Few distinct keys, one of them on most entries (the empty field, the
// untagged mark). The index grows, shrinks until leaves and index nodes go,
// and grows again; record numbers come back with the same or other keys.
// Every 250 steps comes a checkpoint (a flush).
std::vector<Step> RandomSteps(const Setting& s, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> keys =
      s.key_length == 2 ? std::vector<std::string>{"0", "1", "A", "B"}
                        : std::vector<std::string>{"", "SMITH", "JONES", "SMITHSON", "ZZ TOP"};
  auto draw_key = [&] {
    unsigned roll = random() % 100;
    return roll < 80 ? keys[0] : keys[1 + roll % (keys.size() - 1)];
  };
  auto draw_record = [&] { return static_cast<std::int32_t>(1 + random() % s.records); };
  std::vector<std::pair<std::string, std::int32_t>> present;  // roughly: drops are not followed
  std::vector<Step> steps;
  for (int i = 0; i < s.steps; ++i) {
    double phase = static_cast<double>(i) / s.steps;
    int insert_share = phase < 0.45 ? 75 : phase < 0.7 ? 15 : 65;
    unsigned roll = random() % 100;
    if (i % 250 == 249) {
      steps.push_back({Op::kFlush, "", 0});
    } else if (s.drops && roll == 0 && random() % 3 == 0) {
      steps.push_back({Op::kDropChanges, "", 0});
    } else if (s.odd_records && (i == s.steps / 3 || i == s.steps / 3 + 1)) {
      steps.push_back({Op::kInsert, keys[1], i == s.steps / 3 ? 0 : storage::kIndexCacheRecords + 1});
    } else if (s.odd_records && i == 2 * s.steps / 3) {
      steps.push_back({Op::kDelete, keys[1], 0});
    } else if (roll == 1) {
      steps.push_back({Op::kDelete, keys[1 + random() % (keys.size() - 1)], 0});  // every entry of a key
    } else if (static_cast<int>(roll) < insert_share || present.empty()) {
      Step step{Op::kInsert, draw_key(), draw_record()};
      if (!present.empty() && random() % 8 == 0)
        step = {Op::kInsert, present[random() % present.size()].first,
                present[random() % present.size()].second};
      present.emplace_back(step.key, step.record);
      steps.push_back(step);
    } else if (roll % 10 != 0) {
      std::size_t at = random() % present.size();
      steps.push_back({Op::kDelete, present[at].first, present[at].second});
      present[at] = present.back();
      present.pop_back();
    } else {
      steps.push_back({Op::kDelete, draw_key(), draw_record()});  // most likely not there
    }
  }
  return steps;
}

// A file made as the rebuild makes it (records entered from 1 up, most of
// them with one key) and then edited as a card file is: a record's entry
// removed and entered again under the same key (a field left as it was) or
// another one, new records, removals. Every 250 steps a flush.
std::vector<Step> EditSteps(int records, int steps, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> keys = {"", "SMITH", "JONES", "SMITHSON", "ZZ TOP"};
  auto draw_key = [&] {
    unsigned roll = random() % 100;
    return roll < 80 ? keys[0] : keys[1 + roll % (keys.size() - 1)];
  };
  std::vector<std::string> key_of(static_cast<std::size_t>(records) + 1);
  std::vector<bool> present(key_of.size(), true);
  std::vector<Step> out;
  for (std::int32_t r = 1; r <= records; ++r) {
    key_of[r] = draw_key();
    out.push_back({Op::kInsert, key_of[r], r});
  }
  out.push_back({Op::kFlush, "", 0});
  for (int i = 0; i < steps; ++i) {
    const auto r = static_cast<std::size_t>(1 + random() % (key_of.size() - 1));
    const auto record = static_cast<std::int32_t>(r);
    const unsigned roll = random() % 100;
    if (i % 250 == 249) {
      out.push_back({Op::kFlush, "", 0});
    } else if (!present[r]) {  // a number freed before, used again
      present[r] = true;
      key_of[r] = draw_key();
      out.push_back({Op::kInsert, key_of[r], record});
    } else if (roll < 90) {
      out.push_back({Op::kDelete, key_of[r], record});
      if (roll >= 65) key_of[r] = draw_key();
      out.push_back({Op::kInsert, key_of[r], record});
    } else if (roll < 95) {
      key_of.push_back(draw_key());
      present.push_back(true);
      out.push_back({Op::kInsert, key_of.back(), static_cast<std::int32_t>(key_of.size() - 1)});
    } else {
      present[r] = false;
      out.push_back({Op::kDelete, key_of[r], record});
    }
  }
  return out;
}

struct Outcome {
  std::vector<Bytes> checkpoints;  // the file after each flush
  std::uint64_t disk_reads = 0;
  std::uint64_t cache_builds = 0;
};

class IndexCache : public StorageTest {
 protected:
  // The steps on a fresh engine, in their own directory.
  static Outcome Run(const Setting& s, const std::vector<Step>& steps, bool cache) {
    const std::string dir = cache ? "on" : "off";
    std::filesystem::create_directories(dir);
    const std::string name = dir + "/X.NDX";
    storage::ResetStorageEngine();
    storage::SetIndexCacheEnabled(cache);
    storage::SetPoolSize(s.pool);
    storage::SetWriteThrough(s.write_through);
    storage::CreateIndex(name, static_cast<std::uint8_t>(s.key_length), storage::kKeyString);
    storage::FlushAllPages();  // a drop goes back to the empty index at worst
    Outcome out;
    for (const Step& step : steps) {
      switch (step.op) {
        case Op::kInsert:
          InsertKey(name, step.record, step.key);
          break;
        case Op::kDelete:
          DeleteKey(name, step.record, step.key);
          break;
        case Op::kFlush:
          storage::FlushAllPages();
          out.checkpoints.push_back(FileBytes(name));
          break;
        case Op::kDropChanges:
          storage::DropFilePages(name);
          break;
      }
    }
    storage::FlushAllPages();
    out.checkpoints.push_back(FileBytes(name));
    out.disk_reads = storage::PoolDiskReads();
    out.cache_builds = storage::IndexCacheBuilds();
    storage::CloseAllFiles();
    return out;
  }

  // A small index of 17 keys K01 .. K17 in two leaves (page 3 the left one
  // with K01 .. K08, page 2 the right one), key K<i> carrying record[i - 1].
  static void MakeSeventeen(const std::string& name, const std::vector<std::int32_t>& records) {
    storage::CreateIndex(name, 26, storage::kKeyString);
    for (int i = 1; i <= 17; ++i) InsertKey(name, records[i - 1], KeyName(i));
  }
  static std::vector<std::int32_t> Ascending() {
    std::vector<std::int32_t> records(17);
    for (int i = 0; i < 17; ++i) records[i] = i + 1;
    return records;
  }
};

TEST_F(IndexCache, TheSameChangesLeaveTheSameBytesWithAndWithoutIt) {
  const Setting settings[] = {
      {"tag index, large pool, drops", 2, 65535, false, 9000, 14000, true, false, 3},
      {"long keys, large pool, drops", 26, 65535, false, 2500, 12000, true, false, 4},
      {"long keys, two pages written through", 26, 2, true, 500, 3000, true, false, 3},
      {"tag index, two pages written through", 2, 2, true, 1500, 3000, false, false, 2},
      {"long keys, small pool replacing changed pages", 26, 12, false, 1500, 6000, false, false, 3},
      {"odd record numbers for a while", 26, 65535, false, 1500, 6000, true, true, 3},
  };
  unsigned seed = 7;
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    std::vector<Step> steps = RandomSteps(s, ++seed);
    Outcome with = Run(s, steps, true);
    Outcome without = Run(s, steps, false);
    ASSERT_EQ(with.checkpoints.size(), without.checkpoints.size());
    for (std::size_t i = 0; i < with.checkpoints.size(); ++i) {
      ASSERT_EQ(with.checkpoints[i].size(), without.checkpoints[i].size()) << "checkpoint " << i;
      ASSERT_TRUE(with.checkpoints[i] == without.checkpoints[i]) << "checkpoint " << i;
    }
    // The cache was kept exact by the changes themselves: made again only
    // after a drop lost changes, never because it was found wrong.
    auto drops =
        std::count_if(steps.begin(), steps.end(), [](const Step& st) { return st.op == Op::kDropChanges; });
    EXPECT_LE(with.cache_builds, static_cast<std::uint64_t>(drops));
    int height = 0;
    for (const Bytes& file : with.checkpoints) height = std::max(height, Height(file));
    EXPECT_GE(height, s.height);
    // Where pages come from the disk, the cache shows in fewer reads.
    if (s.pool == 2) {
      EXPECT_LT(with.disk_reads * 2, without.disk_reads);
    }
  }
}

// Edits of a file made as the rebuild makes it: the pairs are found through
// the tree, leaving the bytes the walk leaves while reading far fewer pages,
// and the whole file is walked for a cache once at most.
TEST_F(IndexCache, EditsOfABuiltFileFindTheirPairsThroughTheTree) {
  const Setting settings[] = {
      {"long keys, small pool", 26, 40, false, 0, 0, false, false, 3},
      {"long keys, two pages written through", 26, 2, true, 0, 0, false, false, 3},
  };
  unsigned seed = 30;
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    const std::vector<Step> steps = EditSteps(3000, 1200, ++seed);
    Outcome with = Run(s, steps, true);
    Outcome without = Run(s, steps, false);
    ASSERT_EQ(with.checkpoints.size(), without.checkpoints.size());
    for (std::size_t i = 0; i < with.checkpoints.size(); ++i) {
      ASSERT_TRUE(with.checkpoints[i] == without.checkpoints[i]) << "checkpoint " << i;
    }
    EXPECT_GE(Height(with.checkpoints.back()), s.height);
    EXPECT_LE(with.cache_builds, 1u);
    EXPECT_LT(with.disk_reads * 4, without.disk_reads);
  }
}

// A file that goes back to holding a pair the cache saw removed: the cache
// must not keep saying the record has no entry, or the next InsertKey would
// enter the pair a second time.
TEST_F(IndexCache, DroppedChangesAndReplacedFilesAreReadAgain) {
  struct Case {
    const char* what;
    std::function<void(const Bytes&)> back_to;
  };
  const Case cases[] = {
      {"changed pages dropped one by one",
       [](const Bytes&) {
         for (int p = 0; p < 4; ++p) {
           if (storage::PageChanged("X.NDX", p)) storage::DropPage("X.NDX", p);
         }
       }},
      {"DropFilePages", [](const Bytes&) { storage::DropFilePages("X.NDX"); }},
      {"DeleteStorageFile",
       [](const Bytes& old) {
         storage::FlushAndDropFilePages("X.NDX");
         storage::DeleteStorageFile("X.NDX");
         WriteFileBytes("X.NDX", old);
       }},
      {"RewriteUntypedFile",
       [](const Bytes& old) {
         storage::FlushAndDropFilePages("X.NDX");
         storage::RewriteUntypedFile("X.NDX");
         WriteFileBytes("X.NDX", old);
       }},
      {"CreatePageFile",
       [](const Bytes& old) {
         storage::FlushAndDropFilePages("X.NDX");
         storage::CreatePageFile("X.NDX");
         WriteFileBytes("X.NDX", old);
       }},
      {"ResetStorageEngine",
       [](const Bytes& old) {
         storage::FlushAllPages();
         storage::ResetStorageEngine();
         WriteFileBytes("X.NDX", old);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::CreateIndex("X.NDX", 26, storage::kKeyString);
    for (std::int32_t r = 1; r <= 5; ++r) InsertKey("X.NDX", r, "SMITH");
    InsertKey("X.NDX", 6, "JONES");
    storage::FlushAllPages();
    Bytes old = FileBytes("X.NDX");
    DeleteKey("X.NDX", 3, "SMITH");
    c.back_to(old);
    ASSERT_EQ(Numbers("X.NDX", "SMITH", storage::KeyCondition::kKeysEqual),
              (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
    InsertKey("X.NDX", 3, "SMITH");
    EXPECT_EQ(Numbers("X.NDX", "SMITH", storage::KeyCondition::kKeysEqual),
              (std::vector<std::int32_t>{3, 5, 4, 2, 1}));
  }
}

// 3000 untagged cards: a run of one key over some 70 leaves. A new record,
// or one record's removal, reads the descent and a few leaves instead of the
// run (counted in pages read from the disk after the pool forgot the file):
// through the cache when it is current, else through the tree; the record's
// entry removed and entered again reads no more.
TEST_F(IndexCache, AnUpdateInALongRunReadsTheDescentNotTheRun) {
  enum class Update { kNew, kRemove, kRemoveAndAgain };
  struct Case {
    const char* what;
    bool cache;
    bool lose_a_change;  // an unwritten change dropped before the update
    Update update;
    bool few_reads;
  };
  const Case cases[] = {
      {"a new record, cache kept over a flush and drop", true, false, Update::kNew, true},
      {"one record removed, cache kept", true, false, Update::kRemove, true},
      {"a new record without the cache", false, false, Update::kNew, false},
      {"a new record after changes were dropped: the cache built again", true, true, Update::kNew, false},
      {"one record removed after changes were dropped: through the tree", true, true, Update::kRemove, true},
      {"one record removed and entered again", true, true, Update::kRemoveAndAgain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::SetIndexCacheEnabled(c.cache);
    storage::CreateIndex("TAG.NDX", 2, storage::kKeyString);
    for (std::int32_t r = 1; r <= 3000; ++r) InsertKey("TAG.NDX", r, "0");
    storage::FlushAndDropFilePages("TAG.NDX");
    if (c.lose_a_change) {
      DeleteKey("TAG.NDX", 1, "0");  // a leaf changed, and the change is lost
      storage::DropFilePages("TAG.NDX");
    }
    std::uint64_t before = storage::PoolDiskReads();
    std::uint64_t builds = storage::IndexCacheBuilds();
    std::size_t entries = 3000;
    if (c.update == Update::kNew) {
      InsertKey("TAG.NDX", 3001, "0");
      ++entries;
    } else {
      DeleteKey("TAG.NDX", 1500, "0");
      --entries;
      if (c.update == Update::kRemoveAndAgain) {
        InsertKey("TAG.NDX", 1500, "0");
        ++entries;
      }
    }
    std::uint64_t reads = storage::PoolDiskReads() - before;
    if (c.few_reads) {
      EXPECT_LE(reads, 24u);
      EXPECT_EQ(storage::IndexCacheBuilds(), builds);
    } else if (c.cache) {
      EXPECT_EQ(storage::IndexCacheBuilds(), builds + 1);  // the whole file read for the cache
    } else {
      EXPECT_GE(reads, 30u);
    }
    EXPECT_EQ(Numbers("TAG.NDX", "0", storage::KeyCondition::kKeysEqual).size(), entries);
  }
}

// A file changed behind the engine after the pool forgot it, so that the
// leaf the cache names no longer holds the record: the walk finds the pair.
TEST_F(IndexCache, AWrongLeafFallsBackToTheWalk) {
  std::vector<std::int32_t> swapped = Ascending();
  std::swap(swapped[2], swapped[11]);  // K03 carries 12 and K12 carries 3
  MakeSeventeen("X.NDX", swapped);
  storage::FlushAllPages();
  Bytes other = FileBytes("X.NDX");
  MakeSeventeen("X.NDX", Ascending());  // record 12 in the right leaf
  storage::FlushAndDropFilePages("X.NDX");
  WriteFileBytes("X.NDX", other);
  DeleteKey("X.NDX", 12, KeyName(3));
  std::vector<std::int32_t> expected = swapped;
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(Numbers("X.NDX", "", storage::KeyCondition::kAllKeys), expected);
  InsertKey("X.NDX", 3, KeyName(12));  // the cache, made again, finds the present pair
  EXPECT_EQ(Numbers("X.NDX", "", storage::KeyCondition::kAllKeys), expected);
}

// Files the cache cannot serve (an odd leaf chain, record numbers it cannot
// hold) are changed exactly as without it, reports included. The second
// file is one run of 40 equal keys over several leaves, newest first.
TEST_F(IndexCache, FilesItCannotServeChangeAsWithoutIt) {
  MakeSeventeen("X.NDX", Ascending());
  storage::FlushAllPages();
  const Bytes seventeen = FileBytes("X.NDX");
  storage::CreateIndex("X.NDX", 26, storage::kKeyString);
  for (std::int32_t r = 1; r <= 40; ++r) InsertKey("X.NDX", r, "SMITH");
  storage::FlushAllPages();
  const Bytes run = FileBytes("X.NDX");
  auto set = [](std::size_t offset, std::uint8_t value) {
    return [=](Bytes& file) { file[offset] = value; };
  };
  auto second_leaf = [](const Bytes& file) {
    std::int32_t first = I32At(&file[282]);
    return static_cast<std::size_t>(I32At(&file[512u * static_cast<std::uint32_t>(first) + 506]));
  };
  struct Case {
    const char* what;
    const Bytes& image;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"the right leaf's next link back to the left leaf", seventeen, set(1024 + 506, 3)},
      {"the last leaf named as the left leaf", seventeen, set(286, 3)},
      {"an entry with record 0", seventeen, set(3 * 512, 0)},
      {"an entry with a record above the cache's range", seventeen, set(3 * 512 + 30 + 3, 0x10)},
      {"the first leaf empty", seventeen, set(3 * 512 + 511, 0)},
      {"an empty leaf inside the run", run, [&](Bytes& file) { file[512 * second_leaf(file) + 511] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = c.image;
    c.damage(damaged);
    std::vector<Bytes> files;
    std::vector<std::vector<std::string>> reports;
    for (bool cache : {true, false}) {
      storage::ResetStorageEngine();
      storage::SetIndexCacheEnabled(cache);
      WriteFileBytes("X.NDX", damaged);
      report_.clear();
      try {
        InsertKey("X.NDX", 40, "K20");
        DeleteKey("X.NDX", 9, KeyName(9));
        InsertKey("X.NDX", 1, KeyName(1));
        DeleteKey("X.NDX", 0, KeyName(2));
        InsertKey("X.NDX", 16, KeyName(5));
        DeleteKey("X.NDX", 17, KeyName(17));
        DeleteKey("X.NDX", 2, KeyName(2));
        DeleteKey("X.NDX", 1, "SMITH");  // the oldest: at the end of the run
        InsertKey("X.NDX", 3, "SMITH");
      } catch (const platform::ProgramEnd&) {
        key_waits_ = 0;
      }
      storage::FlushAllPages();
      files.push_back(FileBytes("X.NDX"));
      reports.push_back(report_);
    }
    EXPECT_TRUE(files[0] == files[1]);
    EXPECT_EQ(reports[0], reports[1]);
  }
}

// An update that neither the short walk nor the search through the tree can
// place (a long run whose records rise) makes the file's cache by walking
// every leaf, so it reports a damaged leaf chain past the run's start; a
// cache cut short that way is not left behind half made for the next update
// to trust.
TEST_F(IndexCache, AReportWhileTheCacheIsMadeLeavesNoneBehind) {
  storage::CreateIndex("X.NDX", 26, storage::kKeyString);
  for (std::int32_t r = 300; r >= 1; --r) InsertKey("X.NDX", r, "SMITH");
  storage::FlushAllPages();
  Bytes file = FileBytes("X.NDX");
  std::int32_t leaf = I32At(&file[282]);
  for (int i = 1; i < 20; ++i) leaf = I32At(&file[512u * static_cast<std::uint32_t>(leaf) + 506]);
  storage::PutI32(&file[512u * static_cast<std::uint32_t>(leaf) + 506], 999);  // a next link beyond the nodes
  storage::ResetStorageEngine();
  WriteFileBytes("X.NDX", file);
  const auto expected = ReportLines(202, "READ", "X.NDX", "DeleteKey");
  // Pairs that are not there: only the whole run could tell.
  EXPECT_EQ(ExpectReport([] { DeleteKey("X.NDX", 400, "SMITH"); }), expected);
  EXPECT_EQ(ExpectReport([] { InsertKey("X.NDX", 500, "SMITH"); }), expected);
}

}  // namespace
}  // namespace storagetest
