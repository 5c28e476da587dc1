#include "storage/var_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::AddVarRecord;
using storage::DeleteVarRecord;
using storage::GetVarRecord;
using storage::Place;
using storage::PutVarRecord;

class VarFile : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    storage::CreateVarFile("C");
  }
  static Bytes Record(std::size_t size, std::uint8_t seed) {
    Bytes r(size);
    for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<std::uint8_t>(seed + i);
    return r;
  }
  // The flushed file's parameter fields and table entries.
  struct Snapshot {
    Bytes file;
    std::int32_t hint, d, f, highest, e;
    Place Directory(int n) const { return At(d, n); }
    Place Free(int i) const { return At(f, i); }
    Place At(std::int32_t first, int n) const {
      return storage::DecodePlace(&file[(first + (n - 1) / 51) * 512u + ((n - 1) % 51) * 10u]);
    }
  };
  static Snapshot Snap() {
    storage::FlushAllPages();
    Snapshot s;
    s.file = FileBytes("C");
    s.hint = I32At(&s.file[263]);
    s.d = I32At(&s.file[267]);
    s.f = I32At(&s.file[271]);
    s.highest = I32At(&s.file[276]);
    s.e = I32At(&s.file[280]);
    return s;
  }
  static void ExpectPlace(const Place& p, std::int32_t page, int byte, std::int32_t length) {
    EXPECT_EQ(p.page, page);
    EXPECT_EQ(p.byte, byte);
    EXPECT_EQ(p.length, length);
  }
};

TEST_F(VarFile, CreationWritesThreePagesAndTheParameterRecord) {
  Snapshot s = Snap();
  ASSERT_EQ(s.file.size(), 3 * 512u);
  EXPECT_EQ(Bytes(s.file.begin() + 256, s.file.begin() + 284),
            (Bytes{6, 'V', 'E', 'R', '1', '.', '7', 1, 0, 0, 0, 1, 0, 0,
                   0, 2,   0,   0,   0,   2,   0,   0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(VarFile, TheFirstRecordsGrowTheDataAreaAndShareTheGap) {
  Bytes r1 = Record(300, 1), r2 = Record(400, 2);
  EXPECT_EQ(AddVarRecord("C", r1), 1);
  Snapshot s = Snap();
  EXPECT_EQ(s.d, 2);
  EXPECT_EQ(s.f, 3);
  EXPECT_EQ(s.hint, 2);
  ExpectPlace(s.Directory(1), 1, 1, 300);
  EXPECT_EQ(s.e, 1);
  ExpectPlace(s.Free(1), 1, 301, 212);

  EXPECT_EQ(AddVarRecord("C", r2), 2);
  s = Snap();
  EXPECT_EQ(s.d, 3);
  EXPECT_EQ(s.f, 4);
  ExpectPlace(s.Directory(2), 1, 301, 400);
  EXPECT_EQ(s.e, 1);
  ExpectPlace(s.Free(1), 2, 189, 324);
  EXPECT_EQ(s.file.size(), 5 * 512u);
  EXPECT_TRUE(std::equal(r2.begin(), r2.begin() + 212, s.file.begin() + 512 + 300));
  EXPECT_TRUE(std::equal(r2.begin() + 212, r2.end(), s.file.begin() + 1024));

  Bytes back(400, 0);
  EXPECT_EQ(GetVarRecord("C", 2, back), 400u);
  EXPECT_EQ(back, r2);
  EXPECT_EQ(storage::VarRecordLength("C", 2), 400);
}

TEST_F(VarFile, ChangingARecordKeepsItsPlaceOnlyForTheSameLength) {
  AddVarRecord("C", Record(300, 1));
  AddVarRecord("C", Record(100, 2));
  PutVarRecord("C", 1, Record(300, 9));
  Snapshot s = Snap();
  ExpectPlace(s.Directory(1), 1, 1, 300);
  // A longer record moves to the highest gap that holds it; its old bytes
  // become a gap.
  PutVarRecord("C", 1, Record(50, 7));
  s = Snap();
  ExpectPlace(s.Directory(1), 1, 401, 50);
  EXPECT_EQ(s.e, 2);
  ExpectPlace(s.Free(1), 1, 1, 300);
  ExpectPlace(s.Free(2), 1, 451, 62);
  EXPECT_EQ(s.hint, 3);
  EXPECT_EQ(s.highest, 2);
  PutVarRecord("C", 0, Record(10, 1));
  PutVarRecord("C", 2, Bytes{});
  EXPECT_EQ(Snap().file, s.file);
}

// Only AddVarRecord makes a record under a new number; a number that names
// no record comes from a stale index entry and is reported, writing nothing.
TEST_F(VarFile, PuttingANumberThatNamesNoRecordIsReported) {
  for (int i = 1; i <= 3; ++i) AddVarRecord("C", Record(100, static_cast<std::uint8_t>(i)));
  DeleteVarRecord("C", 2);
  const Snapshot before = Snap();
  for (std::int32_t number : {2, 4, 44}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ExpectReport([&] { PutVarRecord("C", number, Record(50, 9)); }),
              ReportLines(211, "READ", "C", "PutVarRecord"));
    EXPECT_EQ(Snap().file, before.file);
  }
  EXPECT_EQ(ExpectReport([] { storage::RequireVarRecord("C", 2, "SetCardTag"); }),
            ReportLines(211, "READ", "C", "SetCardTag"));
  storage::RequireVarRecord("C", 3, "SetCardTag");  // a record that exists passes
  EXPECT_EQ(AddVarRecord("C", Record(50, 9)), 2);
}

TEST_F(VarFile, DeletingFreesNumbersLowestFirstAndMergesGaps) {
  for (int i = 1; i <= 3; ++i) AddVarRecord("C", Record(100, static_cast<std::uint8_t>(i)));
  DeleteVarRecord("C", 1);
  Snapshot s = Snap();
  EXPECT_EQ(s.hint, 1);
  EXPECT_EQ(s.e, 2);
  ExpectPlace(s.Free(1), 1, 1, 100);
  ExpectPlace(s.Free(2), 1, 301, 212);
  Bytes buffer(100, 0x77);
  EXPECT_EQ(GetVarRecord("C", 1, buffer), 0u);
  EXPECT_EQ(buffer, Bytes(100, 0x77));

  // The gap between two others merges both ways into one.
  DeleteVarRecord("C", 2);
  s = Snap();
  EXPECT_EQ(s.e, 2);
  ExpectPlace(s.Free(1), 1, 1, 200);
  DeleteVarRecord("C", 3);
  s = Snap();
  EXPECT_EQ(s.e, 1);
  ExpectPlace(s.Free(1), 1, 1, 512);
  EXPECT_EQ(s.highest, 0);
  ExpectPlace(s.Free(2), 0, 0, 0);
  DeleteVarRecord("C", 3);  // gone: nothing happens
  EXPECT_EQ(Snap().file, s.file);
  EXPECT_EQ(AddVarRecord("C", Record(10, 1)), 1);
}

TEST_F(VarFile, DeletingTheHighestLowersItToTheNextExisting) {
  for (int i = 1; i <= 4; ++i) AddVarRecord("C", Record(20, static_cast<std::uint8_t>(i)));
  DeleteVarRecord("C", 3);
  DeleteVarRecord("C", 4);
  EXPECT_EQ(storage::LastVarRecordNumber("C"), 2);
  storage::RecordList list;
  storage::ListVarRecords("C", list);
  EXPECT_EQ(storage::CountList(list), 2);
  EXPECT_EQ(storage::LastInList(list), 2);
}

TEST_F(VarFile, Record52NeedsASecondDirectoryPage) {
  for (int i = 1; i <= 51; ++i) AddVarRecord("C", Record(4, static_cast<std::uint8_t>(i)));
  Snapshot s = Snap();
  EXPECT_EQ(s.f, s.d + 1);
  EXPECT_EQ(AddVarRecord("C", Record(4, 52)), 52);
  Snapshot t = Snap();
  EXPECT_EQ(t.d, s.d);
  EXPECT_EQ(t.f, s.f + 1);
  ExpectPlace(t.Directory(52), 1, 51 * 4 + 1, 4);
  EXPECT_EQ(I32At(&t.file[(t.d + 1) * 512u + 10]), 0);  // the rest of the new page is zero
  ExpectPlace(t.Free(1), 1, 52 * 4 + 1, 512 - 52 * 4);
}

TEST_F(VarFile, TheFreeSpaceTableGrowsIntoANewPage) {
  // 53 records of 10 bytes with every other one deleted leave 26 gaps;
  // more records and deletions give the table a 52nd entry.
  for (int i = 1; i <= 120; ++i) AddVarRecord("C", Record(10, static_cast<std::uint8_t>(i)));
  for (int i = 1; i <= 104; i += 2) DeleteVarRecord("C", i);
  Snapshot s = Snap();
  EXPECT_EQ(s.e, 53);
  EXPECT_EQ(s.file.size(), (s.f + 2) * 512u);
  ExpectPlace(s.Free(52), 2, 1020 - 512 + 1, 10);  // record 103's bytes
  ExpectPlace(s.Free(53), 3, 1 + 120 * 10 - 1024, 512 * 3 - 1200);
}

TEST_F(VarFile, RandomChangesMatchAModel) {
  std::mt19937 random(7);
  std::map<std::int32_t, Bytes> model;
  for (int step = 0; step < 1500; ++step) {
    int action = static_cast<int>(random() % 10);
    std::size_t size = 1 + random() % (random() % 8 == 0 ? 1500 : 120);
    Bytes record = Record(size, static_cast<std::uint8_t>(step));
    if (action < 5 || model.empty()) {
      std::int32_t n = AddVarRecord("C", record);
      ASSERT_EQ(model.count(n), 0u);
      for (std::int32_t k = 1; k < n; ++k) ASSERT_EQ(model.count(k), 1u) << "not the lowest free";
      model[n] = record;
    } else {
      auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
      if (action < 8) {
        PutVarRecord("C", it->first, record);
        it->second = record;
      } else {
        DeleteVarRecord("C", it->first);
        model.erase(it);
      }
    }
  }
  EXPECT_EQ(storage::LastVarRecordNumber("C"), model.empty() ? 0 : model.rbegin()->first);
  for (const auto& [n, record] : model) {
    Bytes back(record.size() + 1, 0xAB);
    GetVarRecord("C", n, back);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin())) << n;
    EXPECT_EQ(back.back(), 0xAB);
  }
  storage::RecordList list;
  storage::ListVarRecords("C", list);
  EXPECT_EQ(storage::CountList(list), static_cast<std::int32_t>(model.size()));
}

// The same random changes, held in memory (FileHold) or through the pool
// alone, give the same bytes at every flush.
TEST_F(VarFile, AHeldFileGivesThePoolsBytesAtEveryFlushWithinItsLimit) {
  struct Case {
    const char* what;
    bool batching;
    std::size_t limit;
    bool held_to_the_end;
    int pool_pages = 0;  // 0: the engine's own size
  };
  const Case cases[] = {
      {"the pool alone", false, 1 << 30, false},
      {"held throughout", true, 1 << 30, true},
      // Handed back with more changed pages than the pool has room for:
      // those go to the disk in runs.
      {"held throughout, handed back past the pool's room", true, 1 << 30, true, 40},
      {"held from its tables on once it outgrows its limit", true, 120 * 512, true},
      {"held from its tables on, let go once they take most of its limit", true, 24 * 512, false},
  };
  std::vector<std::vector<Bytes>> flushed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::SetBatching(c.batching);
    if (c.pool_pages != 0) storage::SetPoolSize(c.pool_pages);
    storage::CreateVarFile("C");
    // Larger than the smallest limit: that hold starts from the file's end.
    for (int i = 0; i < 300; ++i) AddVarRecord("C", Record(90, static_cast<std::uint8_t>(i)));
    storage::FlushAllPages();  // the hold starts from a file on disk
    std::vector<Bytes> at_flushes;
    {
      storage::FileHold hold("C", c.limit);
      EXPECT_EQ(hold.held(), c.batching);
      std::mt19937 random(11);
      std::vector<std::int32_t> numbers;
      for (std::int32_t n = 1; n <= 300; ++n) numbers.push_back(n);
      for (int step = 0; step < 1200; ++step) {
        const int action = static_cast<int>(random() % 10);
        const std::size_t size = 1 + random() % (random() % 8 == 0 ? 1500 : 120);
        const Bytes record = Record(size, static_cast<std::uint8_t>(step));
        const std::size_t pick = numbers.empty() ? 0 : random() % numbers.size();
        if (action < 7 || numbers.empty()) {
          numbers.push_back(AddVarRecord("C", record));
        } else if (action < 9) {
          PutVarRecord("C", numbers[pick], record);
        } else {
          DeleteVarRecord("C", numbers[pick]);
          numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        hold.KeepWithin();
        // The memory bound: the limit, passed by at most one change's pages.
        EXPECT_LE(storage::HeldBytes(), c.limit + 8 * 600);
        if (step % 300 == 299) {
          storage::FlushAllPages();
          at_flushes.push_back(FileBytes("C"));
        }
      }
      EXPECT_EQ(hold.held(), c.held_to_the_end);
      // Changes after the last flush: the end of the hold hands them back.
      for (int i = 0; i < 200; ++i)
        numbers.push_back(AddVarRecord("C", Record(200, static_cast<std::uint8_t>(i))));
      hold.KeepWithin();
      hold.End();
    }
    EXPECT_EQ(storage::HeldBytes(), 0u);
    storage::FlushAllPages();
    at_flushes.push_back(FileBytes("C"));
    flushed.push_back(at_flushes);
    storage::SetBatching(true);
  }
  for (std::size_t i = 1; i < flushed.size(); ++i) EXPECT_TRUE(flushed[i] == flushed[0]) << cases[i].what;
}

// Once the tables are long, their move up holds them from then on (one
// record at a time, as the card store adds them, no FileHold): the bytes at
// every flush and the file's length on the disk after every change are the
// loop's, also when the hold outgrows a small limit and goes back to the
// pool.
TEST_F(VarFile, AMoveOfLongTablesHoldsThemWithTheLoopsBytesAndLengths) {
  struct Case {
    const char* what;
    bool batching;
    std::size_t limit;
    bool held;  // a hold at the end
  };
  const Case cases[] = {
      {"the loop", false, 1 << 30, false},
      {"held from the first long move", true, 1 << 30, true},
      {"held until the tables outgrow the limit", true, 70 * 1024, false},
  };
  std::vector<std::vector<Bytes>> flushed;
  std::vector<std::vector<std::int64_t>> lengths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::SetBatching(c.batching);
    storage::SetPoolSize(4000);
    storage::SetBatchLimit(c.limit);
    storage::CreateVarFile("C");
    storage::CreateVarFile("U");  // a second file growing beside it, as the cards' UIDs do
    std::vector<Bytes> at_flushes;
    std::vector<std::int64_t> at_changes;
    std::mt19937 random(5);
    std::vector<std::int32_t> numbers;
    std::size_t most_held = 0;
    for (int step = 0; step < 8000; ++step) {
      const std::size_t size = 1 + random() % (random() % 16 == 0 ? 900 : 150);
      const Bytes record = Record(size, static_cast<std::uint8_t>(step));
      const int action = step < 7200 ? 0 : static_cast<int>(random() % 10);
      const std::size_t pick = numbers.empty() ? 0 : random() % numbers.size();
      if (action < 7 || numbers.empty()) {
        numbers.push_back(AddVarRecord("C", record));
      } else if (action < 9) {
        PutVarRecord("C", numbers[pick], record);
      } else {
        DeleteVarRecord("C", numbers[pick]);
        numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(pick));
      }
      AddVarRecord("U", Record(24, static_cast<std::uint8_t>(step)));
      most_held = std::max(most_held, storage::HeldBytes());
      for (const char* name : {"C", "U"}) {
        std::int64_t length = 0;
        ASSERT_EQ(platform::FileSizeOf(name, &length), 0);
        at_changes.push_back(length);
      }
      if (step % 1300 == 1299) {
        storage::FlushAllPages();
        at_flushes.push_back(FileBytes("C"));
        at_flushes.push_back(FileBytes("U"));
      }
    }
    EXPECT_EQ(storage::HeldBytes() > 0, c.held);
    EXPECT_EQ(most_held > 0, c.batching);
    EXPECT_LE(most_held, c.limit + 8 * 600);
    storage::FlushAllPages();
    at_flushes.push_back(FileBytes("C"));
    at_flushes.push_back(FileBytes("U"));
    flushed.push_back(at_flushes);
    lengths.push_back(at_changes);
    storage::SetBatching(true);
  }
  for (std::size_t i = 1; i < flushed.size(); ++i) {
    EXPECT_TRUE(flushed[i] == flushed[0]) << cases[i].what;
    EXPECT_TRUE(lengths[i] == lengths[0]) << cases[i].what;
  }
}

TEST_F(VarFile, AHeldFileLeftWithoutEndLosesOnlyWhatWasNotWrittenAndAFailedFlushKeepsItsPages) {
  AddVarRecord("C", Record(40, 1));
  storage::FlushAllPages();
  const Bytes saved = FileBytes("C");
  std::vector<Bytes> flushed;
  {
    storage::FileHold hold("C", 1 << 20);
    ASSERT_TRUE(hold.held());
    for (int i = 0; i < 30; ++i) AddVarRecord("C", Record(200, static_cast<std::uint8_t>(i)));
    platform::InjectFileFault(platform::FileOp::kWrite, "C", 1, platform::kDosShortWrite);
    ExpectReport([] { storage::FlushAllPages(); });
    EXPECT_EQ(FileBytes("C"), saved);  // the one write failed
    EXPECT_TRUE(storage::PageChanged("C", 0));
    storage::FlushAllPages();
    flushed.push_back(FileBytes("C"));
    AddVarRecord("C", Record(300, 9));  // never written: the hold ends unwritten
  }
  EXPECT_EQ(FileBytes("C"), flushed[0]);
  std::vector<std::uint8_t> back(300);
  EXPECT_EQ(GetVarRecord("C", 32, back), 0u);  // read from the disk again
  EXPECT_EQ(GetVarRecord("C", 31, back), 200u);
}

TEST_F(VarFile, DamagedTablesAreReported) {
  AddVarRecord("C", Record(30, 1));
  AddVarRecord("C", Record(30, 2));
  Snapshot s = Snap();
  struct Case {
    const char* what;
    std::size_t offset;
    int width;
    std::int32_t value;
    std::function<void()> action;
    int code;
    const char* routine;
  };
  std::size_t dir = s.d * 512u;
  const Case cases[] = {
      {"length beyond the data area", dir + 10 + 6, 4, 600,
       [] {
         Bytes b(700);
         GetVarRecord("C", 2, b);
       },
       204, "GetVarRecord"},
      {"byte position 0", dir + 4, 2, 0, [] { DeleteVarRecord("C", 1); }, 204, "DeleteVarRecord"},
      {"gap outside the data area", s.f * 512u, 4, 9, [] { AddVarRecord("C", Bytes(5, 1)); }, 205,
       "PutVarRecord"},
      {"free-space count", 280, 4, -1, [] { storage::LastVarRecordNumber("C"); }, 200, "LastVarRecordNumber"},
      {"directory after the tables", 267, 4, 9,
       [] {
         Bytes b(30);
         GetVarRecord("C", 1, b);
       },
       200, "GetVarRecord"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = s.file;
    for (int i = 0; i < c.width; ++i) file[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    storage::ResetStorageEngine();
    WriteFileBytes("C", file);
    EXPECT_EQ(ExpectReport(c.action), ReportLines(c.code, "READ", "C", c.routine));
  }
  storage::ResetStorageEngine();
  WriteFileBytes("C", s.file);
  Bytes small(10);
  EXPECT_EQ(ExpectReport([&] { GetVarRecord("C", 1, small); }),
            ReportLines(207, "READ", "C", "GetVarRecord"));
}

}  // namespace
}  // namespace storagetest
