#include "storage/page_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "storage/file_helpers.h"
#include "storage/internal/pool_access.h"
#include "storage/open_file_table.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::FlushAllPages;
using storage::ReadPage;
using storage::WritePage;

class PagePool : public StorageTest {
 protected:
  // A page file of `pages` pages, page p filled with the byte p + 1.
  void MakeFile(const std::string& name, int pages) {
    Bytes bytes;
    for (int p = 0; p < pages; ++p) bytes.insert(bytes.end(), 512, static_cast<std::uint8_t>(p + 1));
    WriteFileBytes(name, bytes);
  }
};

TEST_F(PagePool, ReadsAPageOnceAndWritesAChangedPageOnceAtFlush) {
  MakeFile("A", 2);
  PageBytes page;
  ReadPage("A", 1, page);
  ReadPage("A", 1, page);
  EXPECT_EQ(page[0], 2);
  EXPECT_EQ(storage::PoolDiskReads(), 1u);

  WritePage("A", 1, Page(7));
  WritePage("A", 1, Page(8));
  EXPECT_EQ(storage::PoolDiskWrites(), 0u);
  EXPECT_EQ(DiskPage("A", 1)[0], 2);
  FlushAllPages();
  EXPECT_EQ(storage::PoolDiskWrites(), 1u);
  EXPECT_EQ(DiskPage("A", 1), Page(8));
}

// What can be seen of a small pool from outside: it holds no more slots
// than its limit, so at most that many changed pages wait in memory (every
// other change is already on the disk: a changed page is written before its
// slot takes another page); every read gives what was last written; a flush
// leaves the disk holding every change.
TEST_F(PagePool, ASmallPoolStaysWithinItsLimitAndLosesNoChange) {
  constexpr int kPages = 12;
  for (std::uint16_t limit : {1, 2, 5}) {
    SCOPED_TRACE(limit);
    storage::ResetStorageEngine();
    MakeFile("A", kPages);
    storage::SetPoolSize(limit);
    std::vector<PageBytes> model;
    for (int p = 0; p < kPages; ++p) model.push_back(Page(static_cast<std::uint8_t>(p + 1)));
    std::minstd_rand random(7);
    PageBytes page;
    for (int step = 0; step < 150; ++step) {
      const int p = static_cast<int>(random() % kPages);
      if (random() % 2 == 0) {
        model[p] = Page(static_cast<std::uint8_t>(100 + step % 100));
        WritePage("A", p, model[p]);
      } else {
        ReadPage("A", p, page);
        ASSERT_EQ(page, model[p]) << "step " << step << ", page " << p;
      }
      ASSERT_LE(storage::PoolSlotCount(), limit);
      const Bytes disk = FileBytes("A");
      int waiting = 0;
      for (int q = 0; q < kPages; ++q) {
        waiting += !std::equal(model[q].begin(), model[q].end(), disk.begin() + q * 512);
      }
      ASSERT_LE(waiting, limit) << "step " << step;
    }
    FlushAllPages();
    for (int p = 0; p < kPages; ++p) EXPECT_EQ(DiskPage("A", p), model[p]) << "page " << p;
  }
}

TEST_F(PagePool, ShrinkingThePoolFreesSlotsAtOnceAndWritesTheirChanges) {
  MakeFile("A", 6);
  for (int p = 0; p < 6; ++p) WritePage("A", p, Page(static_cast<std::uint8_t>(50 + p)));
  storage::SetPoolSize(0);  // ignored
  EXPECT_EQ(storage::PoolSlotCount(), 6);
  EXPECT_EQ(storage::PoolLimit(), 256);
  storage::SetPoolSize(2);
  EXPECT_EQ(storage::PoolLimit(), 2);
  EXPECT_LE(storage::PoolSlotCount(), 2);
  int waiting = 0;
  for (int p = 0; p < 6; ++p) waiting += DiskPage("A", p) != Page(static_cast<std::uint8_t>(50 + p));
  EXPECT_LE(waiting, 2);
  FlushAllPages();
  for (int p = 0; p < 6; ++p) EXPECT_EQ(DiskPage("A", p), Page(static_cast<std::uint8_t>(50 + p)));
}

TEST_F(PagePool, AWriteBeyondTheEndTouchesTheFileOnlyWhenThePageReachesTheDisk) {
  MakeFile("A", 1);
  EXPECT_FALSE(storage::PageExists("A", 3));
  WritePage("A", 3, Page(5));
  EXPECT_TRUE(storage::PageExists("A", 3));
  EXPECT_EQ(FileBytes("A").size(), 512u);
  FlushAllPages();
  EXPECT_EQ(FileBytes("A").size(), 4 * 512u);
  EXPECT_EQ(DiskPage("A", 2), Page(0));
  EXPECT_EQ(DiskPage("A", 3), Page(5));
}

TEST_F(PagePool, DroppingLosesChangesAndFlushAndDropKeepsThem) {
  MakeFile("A", 2);
  MakeFile("B", 2);
  WritePage("A", 0, Page(7));
  WritePage("A", 1, Page(7));
  WritePage("B", 0, Page(8));
  storage::DropFilePages("A");
  storage::FlushAndDropFilePages("B");
  EXPECT_EQ(storage::PoolSlotCount(), 0);
  EXPECT_EQ(DiskPage("A", 0), Page(1));
  EXPECT_EQ(DiskPage("B", 0), Page(8));

  WritePage("A", 1, Page(9));
  storage::DropPage("A", 1);
  storage::DropPage("A", 5);  // not in the pool: nothing happens
  FlushAllPages();
  EXPECT_EQ(DiskPage("A", 1), Page(2));
}

TEST_F(PagePool, WriteThroughWritesEachPageAtOnce) {
  MakeFile("A", 1);
  storage::SetWriteThrough(true);
  EXPECT_TRUE(storage::GetWriteThrough());
  WritePage("A", 0, Page(6));
  EXPECT_EQ(DiskPage("A", 0), Page(6));
  EXPECT_FALSE(storage::PageChanged("A", 0));
}

TEST_F(PagePool, AFlushWritesEveryChangedPageAndAFailedWriteLeavesItsPagesForTheNext) {
  // The order and grouping of a flush's writes are the pool's own; what
  // counts is that each page written is clean and on disk, each page whose
  // write failed is still changed, and the next flush completes the bytes.
  MakeFile("A", 1);
  const std::vector<std::pair<int, int>> pages = {{5, 5}, {6, 6}, {7, 7}, {0, 4}, {199, 9}, {8, 3}};
  for (auto [page, fill] : pages) WritePage("A", page, Page(fill));
  platform::InjectFileFault(platform::FileOp::kWrite, "A", 2, platform::kDosShortWrite);
  auto lines = ExpectReport([] { FlushAllPages(); });
  EXPECT_EQ(lines, ReportLines(101, "WRITE", "A", "WriteToDisk"));
  int unwritten = 0;
  for (auto [page, fill] : pages) {
    if (storage::PageChanged("A", page)) {
      ++unwritten;
    } else {
      EXPECT_EQ(DiskPage("A", page), Page(fill)) << "page " << page;
    }
  }
  EXPECT_GT(unwritten, 0);
  EXPECT_LT(unwritten, static_cast<int>(pages.size()));

  FlushAllPages();
  for (auto [page, fill] : pages) {
    EXPECT_FALSE(storage::PageChanged("A", page)) << "page " << page;
    EXPECT_EQ(DiskPage("A", page), Page(fill)) << "page " << page;
  }
  EXPECT_EQ(DiskPage("A", 100), Page(0));  // the hole below page 199
  EXPECT_EQ(FileBytes("A").size(), 200 * 512u);
  EXPECT_EQ(storage::PoolDiskWrites(), pages.size());  // each page reached the disk once
}

TEST_F(PagePool, AWalkReadsAWholeFileOnceAndEveryReadSeesThePoolsPagesAndWhatItWrote) {
  // A walk's pages come from the pool, or once a few have missed it from one
  // read of the whole file, which stops serving as soon as the pool writes to
  // the file. Every read gives what the pool alone would give.
  struct Case {
    const char* what;
    std::size_t batch_limit;
    bool copied;
  };
  const Case cases[] = {
      {"the file fits the batch limit", 1 << 20, true},
      {"the file is larger than the batch limit", 10 * 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    MakeFile("A", 60);
    storage::SetPoolSize(16);
    storage::SetBatchLimit(c.batch_limit);
    PageBytes page;
    storage::SequentialReads walk;
    for (int p = 0; p < 60; ++p) {
      ReadPage("A", p, page);
      EXPECT_EQ(page, Page(static_cast<std::uint8_t>(p + 1))) << p;
    }
    // One read for the whole file after the first few misses; otherwise,
    // once the pool is full, a read for each page.
    if (c.copied) {
      EXPECT_LE(storage::PoolDiskReads(), 12u);
    } else {
      EXPECT_GE(storage::PoolDiskReads(), 40u);
    }
    WritePage("A", 7, Page(99));
    ReadPage("A", 7, page);
    EXPECT_EQ(page, Page(99));                                   // the pool's page before the copy's
    for (int p = 40; p < 56; ++p) WritePage("A", p, Page(200));  // the pool fills and writes page 7
    EXPECT_EQ(DiskPage("A", 7), Page(99));
    for (int p = 0; p < 60; ++p) {
      ReadPage("A", p, page);
      const int want = p == 7 ? 99 : (p >= 40 && p < 56 ? 200 : p + 1);
      EXPECT_EQ(page, Page(static_cast<std::uint8_t>(want))) << p;
    }
  }
}

TEST_F(PagePool, LoadFailuresReportUnderReadFromDiskAndLeaveNoHalfReadPage) {
  MakeFile("A", 1);
  struct Case {
    platform::FileOp op;
    int page;
    int code;
    const char* word;
    const char* routine;
  };
  const Case cases[] = {
      {platform::FileOp::kRead, 3, 100, "READ", "ReadFromDisk"},  // beyond the end
      {platform::FileOp::kSeek, 0, 156, "SEEK", "ReadFromDisk"},
      {platform::FileOp::kReset, 0, 5, "RESET", "OpenUntypedFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    storage::ResetStorageEngine();
    if (c.page == 0) platform::InjectFileFault(c.op, "A", 1, c.code);
    auto lines = ExpectReport([&] {
      PageBytes page;
      ReadPage("A", c.page, page);
    });
    EXPECT_EQ(lines, ReportLines(c.code, c.word, "A", c.routine));
    EXPECT_EQ(storage::PoolSlotCount(), 0);
  }
  auto lines = ExpectReport([] {
    PageBytes page;
    ReadPage("missing", 0, page);
  });
  EXPECT_EQ(lines, ReportLines(2, "RESET", "missing", "OpenUntypedFile"));
}

TEST_F(PagePool, TheCallersBufferMayBeAPageTheWriteReplaces) {
  MakeFile("A", 2);
  storage::SetPoolSize(1);
  PageBytes page;
  ReadPage("A", 0, page);
  WritePage("A", 1, page);  // evicts page 0 while writing its copy as page 1
  FlushAllPages();
  EXPECT_EQ(DiskPage("A", 1), Page(1));
}

TEST_F(PagePool, ALentPageUsedAfterTheNextCallThatMayMoveItStopsTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "Release builds leave the checks out";
#else
  // The checks do not hang on the pool's size: this pool is far from full,
  // so none of these calls would in fact move the page lent.
  MakeFile("A", 3);
  const storage::FileNameId file = storage::PoolFileId("A");
  PageBytes buffer{};
  storage::LentPage page = storage::PeekPage(file, 1);
  EXPECT_TRUE(storage::PageExists("A", 2));  // questions leave a lent page valid
  EXPECT_TRUE(storage::PageInPool("A", 1));
  EXPECT_EQ(page[0], 2);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"a read of another page", [&] { ReadPage("A", 2, buffer); }},
      {"a write", [&] { WritePage("A", 2, Page(9)); }},
      {"a flush", [] { FlushAllPages(); }},
      {"a drop", [] { storage::DropPage("A", 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(
        {
          storage::LentPage lent = storage::PeekPage(file, 1);
          c.call();
          (void)lent[0];
        },
        "lent page used after");
  }
  // A change made where the page lies is told before any other call.
  EXPECT_DEATH(
      {
        storage::EditPage(file, 1);
        ReadPage("A", 2, buffer);
        storage::PageEdited(file, 1);
      },
      "PageEdited after");
#endif
}

// The pool's own rules for which slot goes and in which order it writes, as
// its design fixes them: the least recently used slot is replaced, a smaller
// pool frees slots in chain order, a flush of every file writes each file's
// pages together. Nothing outside the pool can tell (the tests above check
// what can); these pin the rules so that changing one is done knowingly.
using PoolPolicy = PagePool;

TEST_F(PoolPolicy, AFullPoolReplacesTheLeastRecentlyUsedSlot) {
  MakeFile("A", 4);
  storage::SetPoolSize(2);
  PageBytes page;
  WritePage("A", 0, Page(9));  // changed
  ReadPage("A", 1, page);
  ReadPage("A", 2, page);  // replaces page 0, which is written first
  EXPECT_FALSE(storage::PageInPool("A", 0));
  EXPECT_EQ(DiskPage("A", 0), Page(9));
  ReadPage("A", 1, page);  // page 1 is now the most recent
  ReadPage("A", 3, page);  // so page 2 goes
  EXPECT_TRUE(storage::PageInPool("A", 1));
  EXPECT_FALSE(storage::PageInPool("A", 2));
  EXPECT_EQ(storage::PoolSlotCount(), 2);
}

TEST_F(PoolPolicy, AShrinkingPoolFreesSlotsInChainOrder) {
  // "A" sums to 65, so pages 0, 1, 2 sit in chains 65, 66, 67. Shrinking
  // takes the lowest chain's head first, whatever was used last.
  MakeFile("A", 3);
  PageBytes page;
  ReadPage("A", 2, page);
  WritePage("A", 1, Page(4));
  ReadPage("A", 0, page);
  storage::SetPoolSize(0);
  EXPECT_EQ(storage::PoolSlotCount(), 3);
  storage::SetPoolSize(1);
  EXPECT_EQ(storage::PoolLimit(), 1);
  EXPECT_EQ(storage::PoolSlotCount(), 1);
  EXPECT_TRUE(storage::PageInPool("A", 2));
  EXPECT_EQ(DiskPage("A", 1), Page(4));
}

TEST_F(PoolPolicy, AFlushOfEveryFileWritesOneFilesPagesTogether) {
  // "B" (66) page 0 is met first in chain 66 only after "A" page 1 (chain 66,
  // linked later, so nearer the head); A's pages all go before B's.
  MakeFile("A", 3);
  MakeFile("B", 1);
  WritePage("A", 2, Page(3));  // chain 67
  WritePage("B", 0, Page(8));  // chain 66
  WritePage("A", 1, Page(2));  // chain 66, newer
  platform::InjectFileFault(platform::FileOp::kWrite, "B", 1, platform::kDosAccessDenied);
  ExpectReport([] { FlushAllPages(); });
  EXPECT_EQ(DiskPage("A", 1), Page(2));
  EXPECT_EQ(DiskPage("A", 2), Page(3));
}

}  // namespace
}  // namespace storagetest
