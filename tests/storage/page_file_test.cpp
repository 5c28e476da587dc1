#include "storage/page_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "storage/file_helpers.h"
#include "storage/internal/allocation_bitmap.h"
#include "storage/internal/pool_access.h"
#include "storage/journal.h"
#include "storage/page_pool.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::AllocateNumber;
using storage::ReadPage;
using storage::WritePage;

class PageFile : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    storage::CreatePageFile("F");
    WritePage("F", 0, Page(0));
    WritePage("F", 1, Page(0));
  }
  PageBytes PoolPage(int p) {
    PageBytes page;
    ReadPage("F", p, page);
    return page;
  }
};

TEST_F(PageFile, ABitmapNumbersFromTheTopBitOfItsFirstByte) {
  struct Case {
    std::int32_t number;
    int page, byte;
    std::uint8_t mask;
  };
  const Case cases[] = {
      {1, 1, 0, 0x80}, {8, 1, 0, 0x01}, {9, 1, 1, 0x80}, {4096, 1, 511, 0x01}, {4097, 2, 0, 0x80}};
  WritePage("F", 2, Page(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    storage::SetNumberBit("F", 1, c.number, 1);
    EXPECT_EQ(PoolPage(c.page)[c.byte], c.mask);
    EXPECT_EQ(storage::TestNumberBit("F", 1, c.number), 1);
    storage::SetNumberBit("F", 1, c.number, 0);
    EXPECT_EQ(PoolPage(c.page)[c.byte], 0);
  }
  auto lines = ExpectReport([] { storage::TestNumberBit("F", 1, 0); });
  EXPECT_EQ(lines[0], "Catestrophic I/O error --->> 208");
}

TEST_F(PageFile, AllocationHandsOutTheLowestFreeNumberAndGrowsTheBitmap) {
  std::int32_t last = 1;
  EXPECT_EQ(AllocateNumber("F", 1, last, 1), 2);
  EXPECT_EQ(PoolPage(1)[0], 0x80);
  EXPECT_EQ(AllocateNumber("F", 1, last, 2), 3);
  // A hole below a run of used numbers is found from the hint's byte on.
  PageBytes bits = Page(0xFF);
  bits[3] = 0xEF;  // number 28 free
  WritePage("F", 1, bits);
  EXPECT_EQ(AllocateNumber("F", 1, last, 20), 28);
  EXPECT_EQ(last, 1);

  // All of 1..4096 in use: the next page joins the bitmap as zeros.
  bits = Page(0xFF);
  bits[511] = 0xFE;
  WritePage("F", 1, bits);
  EXPECT_EQ(AllocateNumber("F", 1, last, 4096), 4097);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(PoolPage(2), Page(0));
  EXPECT_EQ(PoolPage(1), Page(0xFF));
}

TEST_F(PageFile, ShiftingMovesARunUpLeavingZerosBehind) {
  for (int p = 2; p <= 6; ++p) WritePage("F", p, Page(static_cast<std::uint8_t>(p)));
  storage::FlushAllPages();
  std::int32_t first = 5, last = 6;
  storage::ShiftPages("F", first, last, 1);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last, 7);
  EXPECT_EQ(PoolPage(5), Page(0));
  EXPECT_EQ(PoolPage(6), Page(5));
  EXPECT_EQ(PoolPage(7), Page(6));
  EXPECT_FALSE(storage::GetWriteThrough());

  // A run longer than the distance still moves intact.
  first = 2;
  last = 4;
  storage::ShiftPages("F", first, last, 2);
  EXPECT_EQ(PoolPage(4), Page(2));
  EXPECT_EQ(PoolPage(5), Page(3));
  EXPECT_EQ(PoolPage(6), Page(4));
  EXPECT_EQ(PoolPage(2), Page(0));
  EXPECT_EQ(PoolPage(3), Page(0));

  // An empty run only moves its numbers.
  first = 9;
  last = 8;
  storage::ShiftPages("F", first, last, 3);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(last, 11);
  EXPECT_FALSE(storage::PageExists("F", 11));

  // A flush leaves on the disk what the pool shows, the file as long as the
  // highest page moved.
  storage::FlushAllPages();
  const std::uint8_t expected[] = {0, 0, 2, 3, 4, 6};
  for (int p = 2; p <= 7; ++p) EXPECT_EQ(DiskPage("F", p), Page(expected[p - 2])) << p;
  EXPECT_EQ(FileBytes("F").size(), 8u * 512);
}

// The write of a moved run's highest page may wait in the pool (for a file no
// journal protects): everything that reads the file must still find what the
// disk holds after that write, pages between the file's old end and the new
// page zero and the moved page as the move left it. Pages 0..3 are on the
// disk; the run 2..3 moves up by 5 to 7..8, leaving 4..6 between.
class ShiftGap : public PageFile {
 protected:
  void Shift() {
    storage::SetPoolSize(64);
    for (int p = 2; p <= 3; ++p) WritePage("F", p, Page(static_cast<std::uint8_t>(0x20 + p)));
    storage::FlushAllPages();
    ASSERT_EQ(FileBytes("F").size(), 4u * 512);
    std::int32_t first = 2, last = 3;
    storage::ShiftPages("F", first, last, 5);
    ASSERT_EQ(last, 8);
  }
  // The file as the disk holds it after the move's write of page 8.
  void ExpectDiskAsAfterTheMove() {
    EXPECT_GE(FileBytes("F").size(), 9u * 512);
    for (int p = 4; p <= 6; ++p) EXPECT_EQ(DiskPage("F", p), Page(0)) << p;
    EXPECT_EQ(DiskPage("F", 8), Page(0x23));
  }
};

TEST_F(ShiftGap, EveryWayOfReadingTheFileFindsThePagesTheMoveWrote) {
  struct Way {
    const char* what;
    std::function<void()> act;
    bool disk_written;                                   // the way itself leaves the move's write on the disk
    std::array<std::uint8_t, 3> flushed = {0, 0, 0x22};  // pages 2, 3 and 7 after a flush
  };
  const Way ways[] = {
      {"a page between, not in the pool", [this] { EXPECT_EQ(PoolPage(5), Page(0)); }, true},
      {"the pages between, read ahead in a walk",
       [this] {
         storage::SequentialReads walk;
         for (int p = 4; p <= 6; ++p) EXPECT_EQ(PoolPage(p), Page(0)) << p;
       },
       true},
      {"a walk that copies the whole file",
       [this] {
         storage::SetPoolSize(10);  // full: the walk's pages come from its copy
         storage::SequentialReads walk;
         for (int round = 0; round < 3; ++round) {
           for (int p = 4; p <= 6; ++p) EXPECT_EQ(PoolPage(p), Page(0)) << p;
           PageBytes page;
           for (int p = 0; p < 40; ++p) ReadPage("G", p, page);
         }
       },
       true},
      // Answered from the length the disk will have, without writing.
      {"whether the pages exist",
       [] {
         EXPECT_TRUE(storage::PageExists("F", 4));
         EXPECT_TRUE(storage::PageExists("F", 6));
         EXPECT_FALSE(storage::PageExists("F", 9));
       },
       false},
      {"the bound on the file's pages", [] { EXPECT_EQ(storage::FilePageBound("F"), 10); }, false},
      {"the moved page dropped",
       [this] {
         storage::DropPage("F", 8);
         EXPECT_EQ(PoolPage(8), Page(0x23));
       },
       true},
      {"the moved page changed, then dropped",
       [this] {
         WritePage("F", 8, Page(0x77));
         storage::DropPage("F", 8);
         EXPECT_EQ(PoolPage(8), Page(0x23));  // the change is lost, the move's write is not
       },
       true},
      // The changes dropped never reach the disk; the move's write does.
      {"another page dropped", [] { storage::DropPage("F", 2); }, true, {0x22, 0, 0x22}},
      {"every page of the file dropped", [] { storage::DropFilePages("F"); }, true, {0x22, 0x23, 0}},
      {"the engine reset", [] { storage::ResetStorageEngine(); }, true, {0x22, 0x23, 0}},
      {"only pages in the pool read", [this] { EXPECT_EQ(PoolPage(8), Page(0x23)); }, false},
  };
  Bytes g(512 * 40, 0xEE);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    storage::ResetStorageEngine();
    storage::CreatePageFile("F");
    WritePage("F", 0, Page(0));
    WritePage("F", 1, Page(0));
    WriteFileBytes("G", g);
    Shift();
    way.act();
    if (way.disk_written) ExpectDiskAsAfterTheMove();
    // And at a flush the disk holds what the pool shows.
    storage::FlushAllPages();
    ExpectDiskAsAfterTheMove();
    EXPECT_EQ(FileBytes("F").size(), 9u * 512);
    EXPECT_EQ(DiskPage("F", 2), Page(way.flushed[0]));
    EXPECT_EQ(DiskPage("F", 3), Page(way.flushed[1]));
    EXPECT_EQ(DiskPage("F", 7), Page(way.flushed[2]));
    if (std::string(way.what) == "the moved page changed, then dropped") continue;
    EXPECT_EQ(PoolPage(8), Page(0x23));
  }
  EXPECT_TRUE(report_.empty());
}

// A walk that copies a file owing a move's write makes that write first.
// The write ends the file's entry among the walk's copies; the copy goes
// into the file's own entry, and every other file's copy keeps its bytes.
TEST_F(ShiftGap, AWalksCopyOfAFileOwingAWriteLeavesOtherFilesTheirOwnCopies) {
  Bytes index(512 * 40, 0x11);
  std::fill(index.begin(), index.begin() + 512, 0);  // page 0 says: an index file
  WriteFileBytes("H", index);
  WriteFileBytes("G", Bytes(512 * 40, 0xEE));
  PageBytes page;
  ReadPage("H", 0, page);
  std::int32_t first = 38, last = 39;
  storage::ShiftPages("H", first, last, 1);  // owes the write of page 40
  storage::SetPoolSize(8);
  storage::SetBatchLimit(1 << 20);
  storage::SequentialReads walk;
  ReadPage("H", 1, page);  // H's entry first, G's after it
  ReadPage("G", 0, page);
  for (int p = 2; p <= 14; ++p) {
    for (int moved = 38; moved <= 40; ++moved) ReadPage("H", moved, page);  // the move's pages stay
    ReadPage("H", p, page);
    EXPECT_EQ(page, Page(0x11)) << "H page " << p;
  }
  EXPECT_EQ(FileBytes("H").size(), 41u * 512);  // the owed write was made
  for (int p = 1; p < 20; ++p) {
    ReadPage("G", p, page);
    EXPECT_EQ(page, Page(0xEE)) << "G page " << p;
  }
}

// An index file the journal protects owes its move's write too, and makes it
// through the journal with the interval's other writes. However the interval
// ends, the file is as the write at once would have left it: a save keeps
// the move; an undo, a crash or a halt of writing give back every byte of
// the last save, and nothing reaches the file after them. J: page 0 an index
// file's (zeros), pages 1..3 saved; its run 2..3 moves up by 5 and page 1
// changes; a file beside it that no journal protects keeps its own owed
// write.
class ProtectedShift : public ShiftGap {
 protected:
  void SetUp() override {
    ShiftGap::SetUp();
    storage::CreatePageFile("J");
    for (int p = 0; p <= 3; ++p) WritePage("J", p, Page(static_cast<std::uint8_t>(p == 0 ? 0 : 0x30 + p)));
    storage::FlushAllPages();
    saved_ = FileBytes("J");
    storage::StartJournal(kJournal, {"J"});
  }
  void TearDown() override {
    platform::DisarmStop();
    ShiftGap::TearDown();
  }
  static void Move() {
    PageBytes page;
    for (int p = 0; p <= 3; ++p) ReadPage("J", p, page);  // the parameter record and the run
    std::int32_t first = 2, last = 3;
    storage::ShiftPages("J", first, last, 5);
    WritePage("J", 1, Page(0x41));
  }
  // Counts the changes made to J and beside it (F's excepted) from now on;
  // with `j_only` those to J alone.
  void CountChanges(bool j_only = false) {
    platform::StopPlan plan;
    plan.observe = [this, j_only](const platform::FileChange& change) {
      if (j_only ? change.name == "J" : change.name != "F") ++changes_;
    };
    platform::ArmStop(std::move(plan));
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  static constexpr const char* kJournal = "T.JNL";
  Bytes saved_;
  int changes_ = 0;
};

TEST_F(ProtectedShift, ASaveKeepsTheMoveAsTheWriteAtOnceWould) {
  Move();
  storage::FlushAllPages();
  const std::uint8_t expected[] = {0, 0x41, 0, 0, 0, 0, 0, 0x32, 0x33};
  EXPECT_EQ(FileBytes("J").size(), 9u * 512);
  for (int p = 0; p <= 8; ++p) EXPECT_EQ(DiskPage("J", p), Page(expected[p])) << p;
  EXPECT_FALSE(storage::CloseJournal());
  EXPECT_FALSE(Exists(kJournal));
  EXPECT_EQ(FileBytes("J").size(), 9u * 512);
  EXPECT_TRUE(report_.empty());
}

TEST_F(ProtectedShift, AnUndoGivesBackTheSavedFileAndWritesNothingAfter) {
  Shift();  // F
  Move();
  CountChanges(true);  // (the journal is made again after the undo)
  EXPECT_TRUE(storage::UndoStep());
  storage::FlushAllPages();
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(FileBytes("J"), saved_);
  ExpectDiskAsAfterTheMove();  // F's write was made by the flush
  PageBytes page;
  ReadPage("J", 3, page);
  EXPECT_EQ(page, Page(0x33));
  EXPECT_FALSE(storage::PageExists("J", 8));
  platform::DisarmStop();

  // The journal protects the next change as ever.
  WritePage("J", 1, Page(0x51));
  storage::FlushFilePages("J");
  storage::ResetStorageEngine();  // a crash
  EXPECT_EQ(storage::RecoverJournal(kJournal, {"J"}), storage::Recovery::kRolledBack);
  EXPECT_EQ(FileBytes("J"), saved_);
  EXPECT_TRUE(report_.empty());
}

// A stop at every change of the interval, and after its last, with and
// without a power cut losing what was not synced: the next start gives the
// saved file. The move's write is made by a read between the file's old end
// and the moved page, or by a flush of the file with the others.
TEST_F(ProtectedShift, ACrashAnywhereInTheIntervalLeavesTheSavedFile) {
  auto interval = [] {
    Move();
    PageBytes page;
    ReadPage("J", 5, page);
    storage::FlushFilePages("J");
  };
  CountChanges();
  interval();
  const int changes = changes_;
  ASSERT_EQ(FileBytes("J").size(), 9u * 512);
  platform::DisarmStop();
  ASSERT_GE(changes, 4);  // the journal made, the move's write, a record, the pages
  for (const bool power_cut : {false, true}) {
    for (int at = 1; at <= changes + 1; ++at) {
      SCOPED_TRACE(std::string(power_cut ? "power cut, " : "") + "stop at change " + std::to_string(at));
      storage::StopJournal();
      storage::ResetStorageEngine();
      WriteFileBytes("J", saved_);
      std::filesystem::remove(kJournal);
      storage::StartJournal(kJournal, {"J"});
      const pid_t child = ::fork();
      if (child == 0) {
        platform::StopPlan plan;
        plan.at = at;
        if (power_cut) plan.lose_unsynced = [](const std::string&) { return true; };
        platform::ArmStop(std::move(plan));
        interval();
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), at <= changes ? platform::kStopExitCode : 0);
      storage::RecoverJournal(kJournal, {"J"});
      EXPECT_EQ(FileBytes("J"), saved_);
    }
  }
  EXPECT_TRUE(report_.empty());
}

// A failure inside a step halts writing: the owed write is not made then,
// nor later, once the journal has stopped and the engine goes.
TEST_F(ProtectedShift, AfterAHaltTheOwedWriteIsNeverMade) {
  storage::BeginStep();
  Move();
  ExpectReport([] {
    PageBytes page;
    ReadPage("MISSING", 0, page);
  });
  ASSERT_TRUE(storage::JournalHalted());
  CountChanges();
  storage::FlushAllPages();  // what the exit handlers do
  storage::StopJournal();
  storage::ResetStorageEngine();
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(FileBytes("J"), saved_);
}

// A data file's length on the disk is shown between saves (the system
// information), so its moves write their highest page at once, whether the
// journal protects it or not.
TEST_F(PageFile, ADataFileIsAsLongAsItsLastMoveAtOnce) {
  for (const std::uint8_t kind : {1, 2}) {
    for (const bool journal : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (journal ? ", protected" : ""));
      storage::ResetStorageEngine();
      storage::CreatePageFile("D");
      PageBytes page0 = Page(0);
      page0[275] = kind;
      WritePage("D", 0, page0);
      for (int p = 1; p <= 3; ++p) WritePage("D", p, Page(static_cast<std::uint8_t>(0x30 + p)));
      storage::FlushAllPages();
      const Bytes saved = FileBytes("D");
      if (journal) storage::StartJournal("T.JNL", {"D"});
      PageBytes page;
      for (int p = 0; p <= 3; ++p) ReadPage("D", p, page);
      std::int32_t first = 2, last = 3;
      storage::ShiftPages("D", first, last, 5);
      EXPECT_EQ(FileBytes("D").size(), 9u * 512);
      EXPECT_EQ(DiskPage("D", 8), Page(0x33));
      if (journal) {
        EXPECT_TRUE(storage::UndoStep());
        EXPECT_EQ(FileBytes("D"), saved);
        storage::StopJournal();
      }
    }
  }
  EXPECT_TRUE(report_.empty());
}

TEST_F(PageFile, AParameterRecordReplacesOnlyTheHeadOfPageZero) {
  WritePage("F", 0, Page(0xAA));
  Bytes record = {1, 2, 3};
  storage::PutParameterRecord("F", record);
  PageBytes page = PoolPage(0);
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(page[2], 3);
  EXPECT_EQ(page[3], 0xAA);
  Bytes back(2);
  storage::GetParameterRecord("F", back);
  EXPECT_EQ(back, (Bytes{1, 2}));
}

// The shift has a fast way inside the pool (bytes handed from slot to slot);
// whichever way it takes, everything that can be seen afterwards must be the
// same: pages in the pool, their bytes and changed flags, the disk, the
// counts of reads and writes, which pages a full pool replaces next, and
// which pages a flush has written when its n-th write fails.
class ShiftWays : public PageFile {
 protected:
  struct Case {
    const char* what;
    int pool_limit;
    std::vector<int> read, written;  // pages brought in, in this order
    std::int32_t first, last, count;
    bool write_through;
  };
  struct Seen {
    std::vector<int> in_pool, changed;
    std::vector<PageBytes> pool_bytes, disk;
    std::uint64_t reads = 0, writes = 0;
    std::vector<std::vector<int>> after_each_replacement;
    std::vector<std::vector<PageBytes>> disk_after_failed_flush;
    bool operator==(const Seen&) const = default;
  };
  static constexpr int kPages = 16;
  std::uint8_t kind_ = 0;

  void Fresh(const Case& c, bool in_pool) {
    storage::ResetStorageEngine();
    platform::ClearFileFaults();
    storage::SetShiftInPool(in_pool);
    Bytes bytes;
    for (int p = 0; p < 10; ++p) bytes.insert(bytes.end(), 512, static_cast<std::uint8_t>(p + 1));
    bytes[275] = kind_;  // page 0's file kind
    WriteFileBytes("F", bytes);
    Bytes other(512 * 40, 0xEE);
    WriteFileBytes("G", other);
    storage::SetPoolSize(static_cast<std::uint16_t>(c.pool_limit));
    PageBytes page;
    for (int p : c.read) ReadPage("F", p, page);
    for (int p : c.written) WritePage("F", p, Page(static_cast<std::uint8_t>(0x40 + p)));
    storage::SetWriteThrough(c.write_through);
    std::int32_t first = c.first, last = c.last;
    storage::ShiftPages("F", first, last, c.count);
    EXPECT_EQ(first, c.first + c.count);
    EXPECT_EQ(last, c.last + c.count);
    storage::SetWriteThrough(false);
  }

  std::vector<int> InPool() {
    std::vector<int> pages;
    for (int p = 0; p < kPages; ++p) {
      if (storage::PageInPool("F", p)) pages.push_back(p);
    }
    return pages;
  }

  std::vector<PageBytes> Disk() {
    std::vector<PageBytes> pages;
    for (int p = 0; p < kPages; ++p) pages.push_back(DiskPage("F", p));
    return pages;
  }

  Seen Observe(const Case& c, bool in_pool) {
    Seen seen;
    Fresh(c, in_pool);
    seen.in_pool = InPool();
    for (int p : seen.in_pool) {
      if (storage::PageChanged("F", p)) seen.changed.push_back(p);
      seen.pool_bytes.push_back(PoolPage(p));  // reading only moves the pages' use order
    }
    seen.disk = Disk();
    seen.reads = storage::PoolDiskReads();
    seen.writes = storage::PoolDiskWrites();

    // The order of use, as a full pool gives it away.
    Fresh(c, in_pool);
    storage::SetPoolSize(storage::PoolSlotCount());
    PageBytes page;
    for (int g = 0; g < c.pool_limit && !InPool().empty(); ++g) {
      ReadPage("G", g, page);
      seen.after_each_replacement.push_back(InPool());
    }
    seen.disk_after_failed_flush.push_back(Disk());

    // The order of a flush's writes, one failing write at a time.
    for (int n = 1; n <= kPages; ++n) {
      Fresh(c, in_pool);
      platform::InjectFileFault(platform::FileOp::kWrite, "F", n, platform::kDosShortWrite);
      bool failed = false;
      try {
        storage::FlushAllPages();
      } catch (const platform::ProgramEnd&) {
        failed = true;
      }
      seen.disk_after_failed_flush.push_back(Disk());
      if (!failed) break;
    }
    return seen;
  }
};

TEST_F(ShiftWays, BothWaysOfShiftingLeaveTheSameTraces) {
  const Case cases[] = {
      {"run in the pool, new page beyond the file", 32, {0, 5, 6, 7, 8}, {6}, 5, 8, 1, false},
      {"run longer than the distance, one target above in the pool",
       32,
       {3, 2, 4, 5, 6, 7},
       {5},
       2,
       6,
       2,
       false},
      {"distance longer than the run", 32, {4, 3}, {}, 3, 4, 5, false},
      {"targets already in the pool, some changed", 32, {1, 2, 9, 3}, {5, 6}, 1, 3, 4, false},
      {"no room for the new pages", 4, {5, 6, 7}, {8}, 5, 8, 2, false},
      {"a page of the run not in the pool", 32, {5, 7}, {}, 5, 7, 1, false},
      {"write-through on", 32, {5, 6}, {}, 5, 6, 1, true},
  };
  // An index file's move may owe its write; a data file's makes it at once.
  for (const std::uint8_t kind : {0, 2}) {
    kind_ = kind;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == 0 ? ", an index file" : ", a data file"));
      Seen fast = Observe(c, true);
      Seen loop = Observe(c, false);
      EXPECT_TRUE(fast == loop);
      EXPECT_FALSE(fast.in_pool.empty());
    }
  }
  report_.clear();
}

}  // namespace
}  // namespace storagetest
