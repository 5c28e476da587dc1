#include "cardtool/cardtool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cardtool_fixture.h"
#include "platform/report_output.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/fixed_file.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Cardtool : public cardtooltest::CardtoolTest {
 protected:
  static Bytes FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteFileBytes(const std::string& name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Writes everything out and closes the files, as the program does at its end.
  static void Finish() {
    storage::FlushAllPages();
    storage::CloseAllFiles();
  }
};

TEST_F(Cardtool, ABadCommandLineGivesOneUsageLine) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, {"dump"}, {"dump", "a", "b"}, {"verify"}, {"frobnicate", "x"}}) {
    EXPECT_EQ(Run(words), 2);
    EXPECT_EQ(err_.str(),
              "usage: cardtool dump FILE | verify FILE... | verify DIR | import FILE DIR [--no-header] | "
              "export DIR "
              "[--tagged] [--order last|company|city|state|zip|code|note] [--vcard] [--encoding utf-8|cp437] "
              "[-o FILE] "
              "| reindex DIR | list DIR | sync DIR\n");
    EXPECT_TRUE(out_.str().empty());
  }
}

TEST_F(Cardtool, DumpShowsTheParameterRecordAndEachLevelOfAnIndex) {
  storage::CreateIndex("X.NDX", 26, storage::kKeyString);
  for (int i = 1; i <= 17; ++i) storage::InsertKey("X.NDX", i, "K" + std::to_string(100 + i));
  storage::InsertKey("X.NDX", 99, std::string("A\x1b[2J", 5));  // bytes of data never reach a terminal raw
  Finish();
  EXPECT_EQ(Run({"dump", "X.NDX"}), 0);
  std::vector<std::string> lines = OutLines();
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 14),
      (std::vector<std::string>{
          "file: X.NDX", "kind: 0 (index file)", "version: \"VER1.7\"", "pages: 5", "hint: 4",
          "bitmap pages: 4..4", "key length: 26", "key type: 6", "root: 1", "first leaf: 3", "last leaf: 2",
          "level 1:", "  node 1: index, 1 entries, prev 0, next 0", "    1: child 3 \"K108\""}));
  EXPECT_EQ(lines[14], "    last child 2");
  EXPECT_EQ(lines[15], "level 2:");
  EXPECT_EQ(lines[16], "  node 3: leaf, 9 entries, prev 0, next 2");
  EXPECT_EQ(lines[17], "    1: record 99 \"A\\x1B[2J\"");
  EXPECT_EQ(out_.str().find('\x1b'), std::string::npos);
}

TEST_F(Cardtool, DumpShowsDataFilesTables) {
  storage::CreateVarFile("C.DAT");
  storage::AddVarRecord("C.DAT", Bytes(300, 1));
  storage::CreateFixedFile("N.DAT", 744);
  storage::AddFixedRecord("N.DAT", Bytes(744, 2));
  Finish();
  EXPECT_EQ(Run({"dump", "C.DAT"}), 0);
  EXPECT_EQ(OutLines(), (std::vector<std::string>{
                            "file: C.DAT", "kind: 2 (variable-length data file)", "version: \"VER1.7\"",
                            "pages: 4", "hint: 2", "directory pages: 2..2", "free-space pages: 3..3",
                            "highest record: 1", "free-space entries: 1", "  1: page 1 byte 301 length 212",
                            "records:", "  1: page 1 byte 1 length 300"}));
  EXPECT_EQ(Run({"dump", "N.DAT"}), 0);
  EXPECT_EQ(OutLines(), (std::vector<std::string>{
                            "file: N.DAT", "kind: 1 (fixed-length data file)", "version: \"VER1.7\"",
                            "pages: 4", "hint: 2", "bitmap pages: 3..3", "record size: 744",
                            "pages per record: 2", "pages per record: 2", "highest record: 1"}));
  EXPECT_EQ(Run({"dump", "missing"}), 1);
  EXPECT_EQ(err_.str(), "missing: cannot be opened (DOS error 2)\n");
}

TEST_F(Cardtool, FilesTheEngineWritesPassVerifyAndAreNotChangedByIt) {
  // Many random changes leave every invariant in place.
  std::mt19937 random(3);
  storage::CreateIndex("A.NDX", 122, storage::kKeyString);  // three entries a node: a deep tree
  storage::CreateIndex("B.NDX", 11, storage::kKeyString);
  storage::CreateVarFile("C.DAT");
  storage::CreateFixedFile("F.DAT", 100);
  std::vector<std::int32_t> records;
  for (int step = 0; step < 4000; ++step) {
    std::string key = "K" + std::to_string(random() % 300);
    auto record = static_cast<std::int32_t>(1 + random() % 50);
    if (random() % 3 == 0) {
      storage::DeleteKey("A.NDX", record, key);
      storage::DeleteKey("B.NDX", random() % 2 ? record : 0, key);
    } else {
      storage::InsertKey("A.NDX", record, key);
      storage::InsertKey("B.NDX", record, key);
    }
    int action = static_cast<int>(random() % 10);
    if (action < 4 || records.empty()) {
      records.push_back(storage::AddVarRecord("C.DAT", Bytes(1 + random() % 700, 7)));
    } else if (action < 7) {
      storage::PutVarRecord("C.DAT", records[random() % records.size()], Bytes(1 + random() % 700, 8));
    } else {
      std::size_t at = random() % records.size();
      storage::DeleteVarRecord("C.DAT", records[at]);
      records.erase(records.begin() + static_cast<long>(at));
    }
    if (step % 40 == 0) storage::AddFixedRecord("F.DAT", Bytes(100, 9));
  }
  Finish();
  std::vector<Bytes> before;
  for (const char* name : {"A.NDX", "B.NDX", "C.DAT", "F.DAT"}) before.push_back(FileBytes(name));
  EXPECT_EQ(Run({"verify", "A.NDX", "B.NDX", "C.DAT", "F.DAT"}), 0) << out_.str();
  EXPECT_EQ(OutLines(), (std::vector<std::string>{"A.NDX: ok", "B.NDX: ok", "C.DAT: ok", "F.DAT: ok"}));
  std::size_t i = 0;
  for (const char* name : {"A.NDX", "B.NDX", "C.DAT", "F.DAT"})
    EXPECT_EQ(FileBytes(name), before[i++]) << name;
  EXPECT_EQ(Run({"dump", "A.NDX"}), 0);
}

TEST_F(Cardtool, VerifyNamesEachFault) {
  storage::CreateIndex("X.NDX", 26, storage::kKeyString);
  for (int i = 1; i <= 17; ++i) storage::InsertKey("X.NDX", i, "K" + std::to_string(100 + i));
  storage::CreateVarFile("C.DAT");
  for (int i = 0; i < 3; ++i) storage::AddVarRecord("C.DAT", Bytes(100, 1));
  storage::DeleteVarRecord("C.DAT", 2);
  storage::CreateFixedFile("F.DAT", 100);
  storage::AddFixedRecord("F.DAT", Bytes(100, 1));
  Finish();
  const Bytes index = FileBytes("X.NDX"), data = FileBytes("C.DAT"), fixed = FileBytes("F.DAT");

  struct Patch {
    std::size_t offset;
    int width;
    std::int32_t value;
  };
  struct Case {
    const char* file;
    std::vector<Patch> patches;
    std::vector<std::string> faults;
  };
  const std::size_t directory = 2 * 512, table = 3 * 512;  // of C.DAT
  const Case cases[] = {
      {"X.NDX",
       {{1024 + 4 + 1, 1, 'Z'}},  // the right leaf's first key sorts above its second
       {"node 2: key 2 \"K110\" is below key 1 \"Z109\""}},
      {"X.NDX",
       {{512 + 4 + 3, 1, '8'}},  // the root's separator
       {"node 3: its greatest key is \"K108\", but node 1 gives \"K188\""}},
      {"X.NDX", {{1024 + 502, 4, 0}}, {"node 2: previous link 0, but the node before it is 3"}},
      {"X.NDX", {{286, 4, 3}}, {"last leaf 3, but the rightmost leaf is 2"}},
      {"X.NDX",
       {{4 * 512, 1, 0x60}},  // node 1 free, nodes 2 and 3 in use
       {"the bitmap marks nodes 1 free, but they are in use", "hint 4, but the lowest free node is 1"}},
      {"X.NDX", {{263, 4, 2}}, {"hint 2, but the lowest free node is 4"}},
      {"X.NDX", {{1024 + 511, 1, 30}}, {"node 2: 30 entries, more than the 16 a node holds"}},
      {"X.NDX",
       {{267, 4, std::numeric_limits<std::int32_t>::min()}},  // the nodes' range below it overflowed
       {"bitmap pages -2147483648..4 are not a run above the nodes"}},
      {"C.DAT",
       {{table + 6, 4, 150}},  // the gap left by record 2 grows into record 3
       {"record 3 overlaps gap 1"}},
      {"C.DAT",
       {{directory + 10, 4, 1}, {directory + 14, 2, 101}, {directory + 16, 4, 90}},
       {"hint 2, but the lowest record number not in use is 4", "gap 1 overlaps record 2"}},
      {"C.DAT",
       {{table + 10, 4, 1}, {table + 14, 2, 201}, {table + 16, 4, 100}},  // the end gap moved onto record 3
       {"gaps 1 and 2 are adjacent, not merged", "gap 2 overlaps record 3",
        "data bytes 301..512 are neither a record nor a gap"}},
      {"C.DAT", {{263, 4, 1}}, {"hint 1, but the lowest record number not in use is 2"}},
      {"C.DAT",
       {{276, 4, 2}},
       {"highest record 2 does not exist", "directory entries 3 beyond the highest record are not empty",
        "data bytes 201..300 are neither a record nor a gap"}},
      {"C.DAT",
       {{directory + 6, 4, 70000}},
       {"record 1 at page 1 byte 1 length 70000 lies outside the data area (1 pages)",
        "data bytes 1..100 are neither a record nor a gap"}},
      {"F.DAT", {{282, 4, 0}}, {"highest record 0, but the bitmap's highest number in use is 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults[0]);
    const Bytes& good = std::string(c.file) == "X.NDX"   ? index
                        : std::string(c.file) == "C.DAT" ? data
                                                         : fixed;
    Bytes file = good;
    for (const Patch& patch : c.patches) {
      for (int i = 0; i < patch.width; ++i)
        file[patch.offset + i] = static_cast<std::uint8_t>(patch.value >> (8 * i));
    }
    WriteFileBytes(c.file, file);
    EXPECT_EQ(Run({"verify", c.file}), 1);
    std::vector<std::string> expected;
    for (const std::string& fault : c.faults) expected.push_back(std::string(c.file) + ": " + fault);
    EXPECT_EQ(OutLines(), expected);
    WriteFileBytes(c.file, good);
  }
  EXPECT_EQ(Run({"verify", "X.NDX", "missing"}), 1);
  EXPECT_EQ(OutLines(), (std::vector<std::string>{"X.NDX: ok", "missing: cannot be opened (DOS error 2)"}));
}

}  // namespace
