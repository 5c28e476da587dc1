#include "storage/fixed_file.h"

#include <gtest/gtest.h>

#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::AddFixedRecord;
using storage::GetFixedRecord;

class FixedFile : public StorageTest {
 protected:
  static Bytes Record(std::size_t size, std::uint8_t seed) {
    Bytes r(size);
    for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<std::uint8_t>(seed + i * 7);
    return r;
  }
  // The parameter record's bytes after the unused head.
  static Bytes ParamTail(const std::string& name) {
    storage::FlushAllPages();
    PageBytes page = DiskPage(name, 0);
    return Bytes(page.begin() + 256, page.begin() + 286);
  }
};

TEST_F(FixedFile, CreationWritesTheParameterRecord) {
  storage::CreateFixedFile("N", 744);
  EXPECT_EQ(ParamTail("N"), (Bytes{6, 'V', 'E', 'R', '1', '.',  '7', 1, 0, 0, 0, 1, 0, 0, 0,
                                   1, 0,   0,   0,   1,   0xE8, 2,   2, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FileBytes("N").size(), 2 * 512u);
  storage::CreateFixedFile("S", 100);
  Bytes tail = ParamTail("S");
  EXPECT_EQ(U16At(&tail[276 - 256]), 100);
  EXPECT_EQ(U16At(&tail[278 - 256]), 5);
  EXPECT_EQ(U16At(&tail[280 - 256]), 1);
}

TEST_F(FixedFile, ANotePadRecordFillsTwoPagesAndPushesTheBitmapUp) {
  storage::CreateFixedFile("NOTEPAD.DAT", 744);
  Bytes pad = Record(744, 3);
  EXPECT_EQ(AddFixedRecord("NOTEPAD.DAT", pad), 1);
  storage::FlushAllPages();
  Bytes file = FileBytes("NOTEPAD.DAT");
  ASSERT_EQ(file.size(), 4 * 512u);
  EXPECT_TRUE(std::equal(pad.begin(), pad.end(), file.begin() + 512));
  EXPECT_TRUE(std::all_of(file.begin() + 512 + 744, file.begin() + 3 * 512, [](auto b) { return b == 0; }));
  EXPECT_EQ(file[3 * 512], 0x80);   // the bitmap, now page 3, marks 1
  EXPECT_EQ(I32At(&file[263]), 2);  // hint
  EXPECT_EQ(I32At(&file[267]), 3);  // first bitmap page
  EXPECT_EQ(I32At(&file[271]), 3);  // last bitmap page
  EXPECT_EQ(I32At(&file[282]), 1);  // highest written

  Bytes back(744, 0xEE);
  GetFixedRecord("NOTEPAD.DAT", 1, back);
  EXPECT_EQ(back, pad);
  Bytes changed = Record(744, 99);
  storage::PutFixedRecord("NOTEPAD.DAT", 1, changed);
  GetFixedRecord("NOTEPAD.DAT", 1, back);
  EXPECT_EQ(back, changed);
  storage::FlushAllPages();
  EXPECT_EQ(FileBytes("NOTEPAD.DAT").size(), 4 * 512u);
}

TEST_F(FixedFile, SmallRecordsShareAPageWithoutSpanning) {
  storage::CreateFixedFile("S", 100);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(AddFixedRecord("S", Record(100, static_cast<std::uint8_t>(i))), i);
  }
  storage::FlushAllPages();
  Bytes file = FileBytes("S");
  Bytes r5 = Record(100, 5), r6 = Record(100, 6);
  EXPECT_TRUE(std::equal(r5.begin(), r5.end(), file.begin() + 512 + 400));
  EXPECT_TRUE(std::equal(r6.begin(), r6.end(), file.begin() + 1024));
  EXPECT_EQ(file[512 + 500], 0);    // the 12 unused bytes of page 1
  EXPECT_EQ(I32At(&file[267]), 3);  // the bitmap moved up by one page, then one more
}

TEST_F(FixedFile, RecordsNotInUseLeaveTheBufferAlone) {
  storage::CreateFixedFile("S", 100);
  storage::RecordList list;
  storage::ListFixedRecords("S", list);
  EXPECT_EQ(storage::CountList(list), 0);
  AddFixedRecord("S", Record(100, 1));
  AddFixedRecord("S", Record(100, 2));
  storage::PutFixedRecord("S", 2, Record(100, 9));
  storage::PutFixedRecord("S", 0, Record(100, 9));
  Bytes untouched(100, 0x55);
  for (std::int32_t n : {0, 3, -1}) {
    Bytes buffer = untouched;
    GetFixedRecord("S", n, buffer);
    EXPECT_EQ(buffer, untouched) << n;
  }
  storage::ListFixedRecords("S", list);
  EXPECT_EQ(storage::CountList(list), 2);
  EXPECT_EQ(storage::FirstInList(list), 1);
  EXPECT_EQ(storage::NextInList(list), 2);
  Bytes tail = ParamTail("S");
  EXPECT_EQ(I32At(&tail[282 - 256]), 2);  // rewriting 2 left the highest alone
}

TEST_F(FixedFile, ADamagedParameterRecordIsReported) {
  storage::CreateFixedFile("S", 100);
  storage::FlushAllPages();
  Bytes file = FileBytes("S");
  file[278] = 9;  // records per page that do not fit the size
  WriteFileBytes("S", file);
  storage::ResetStorageEngine();
  auto lines = ExpectReport([] { AddFixedRecord("S", Bytes(100)); });
  EXPECT_EQ(lines, ReportLines(200, "READ", "S", "AddFixedRecord"));
  EXPECT_EQ(ExpectReport([] { storage::CreateFixedFile("Z", 0); }),
            ReportLines(200, "READ", "Z", "CreateFixedFile"));
}

}  // namespace
}  // namespace storagetest
