// The note pad record of NOTEPAD.DAT, byte by byte, and its load and store.
#include "cardfile/note_pad_record.h"

#include <gtest/gtest.h>

#include "storage/fixed_file.h"
#include "support/card_file_fixture.h"

namespace cardfile {
namespace {

TEST(NotePadRecord, LinesLieAtThirtyOneByteStepsWithTheirLengthFirst) {
  NotePadLines lines;
  lines[0] = "CALL BOB";
  lines[12] = std::string(35, 'X');  // longer than a line: cut to 30
  lines[23] = "LAST";
  const NotePadRecord record = PackNotePad(lines);

  NotePadRecord expected{};
  auto put = [&](int line, const std::string& text) {
    const std::size_t at = static_cast<std::size_t>(line - 1) * 31;
    expected[at] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), expected.begin() + static_cast<std::ptrdiff_t>(at + 1));
  };
  put(1, "CALL BOB");
  put(13, std::string(30, 'X'));
  put(24, "LAST");
  EXPECT_EQ(record, expected);

  lines[12].resize(30);
  EXPECT_EQ(UnpackNotePad(record), lines);
}

TEST(NotePadRecord, ADamagedLengthReadsAsAFullLine) {
  NotePadRecord record{};
  record[31] = 200;
  record[32] = 'A';
  const NotePadLines lines = UnpackNotePad(record);
  EXPECT_EQ(lines[1].size(), 30u);
  EXPECT_EQ(lines[1][0], 'A');
}

class NotePadFile : public cardfiletest::CardFileTest {};

TEST_F(NotePadFile, StoredOnceAndLoadedBack) {
  NotePadLines lines;
  EXPECT_EQ(LoadNotePad(lines), 0);  // a new card file has no note pad yet
  EXPECT_EQ(lines, NotePadLines{});

  lines[0] = "ONE";
  StoreNotePad(0, lines);
  NotePadLines read;
  ASSERT_EQ(LoadNotePad(read), 1);
  EXPECT_EQ(read, lines);

  lines[1] = "TWO";
  StoreNotePad(1, lines);  // over the same record: still one
  read = {};
  EXPECT_EQ(LoadNotePad(read), 1);
  EXPECT_EQ(read, lines);
  storage::RecordList list;
  storage::ListFixedRecords(FileName(FileId::NotepadDat), list);
  EXPECT_EQ(storage::CountList(list), 1);
  storage::ClearList(list);
}

}  // namespace
}  // namespace cardfile
