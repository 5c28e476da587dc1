#include "storage/page_file.h"

#include <gtest/gtest.h>

#include "storage/allocation_bitmap.h"
#include "storage/file_helpers.h"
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
  const Case cases[] = {{1, 1, 0, 0x80}, {8, 1, 0, 0x01}, {9, 1, 1, 0x80}, {4096, 1, 511, 0x01},
                        {4097, 2, 0, 0x80}};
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
  // The highest new page went to the disk at once; the others wait.
  EXPECT_EQ(DiskPage("F", 7), Page(6));
  EXPECT_EQ(DiskPage("F", 6), Page(6));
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

}  // namespace
}  // namespace storagetest
