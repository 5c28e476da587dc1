// The note pad: its screen, its help and what reaches NOTEPAD.DAT.
#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "cardfile/file_names.h"
#include "cardfile/note_pad_record.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "storage/fixed_file.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;

class NotePad : public BrowserTest {
 protected:
  // The stored lines after the run (empty when there is no record).
  std::vector<std::string> StoredLines() {
    ForgetPool();
    storage::RecordList list;
    storage::ListFixedRecords(cardfile::FileName(cardfile::FileId::NotepadDat), list);
    const bool one_record = storage::CountList(list) == 1;
    storage::ClearList(list);
    cardfile::NotePadLines stored;
    if (!one_record || cardfile::LoadNotePad(stored) != 1) return {};
    return {stored.begin(), stored.end()};
  }
};

TEST_F(NotePad, FirstF5ShowsEmptyPagesAndF10StoresRecordOne) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kF5});
  Then([this] {
    ExpectPlaces(
        {{9, 5, "╓", 0x1F},
         {Centred("Note Pad"), 6, "Note Pad", 0x1F},
         {21, 7, "Page 1:", 0x1F},
         {53, 7, "Page 2:", 0x1F},
         {41, 8, "╓", 0x1F},
         {10, 9, "······························", 0x70},
         {10, 20, "·", 0x1F},
         {42, 9, "·", 0x1F},
         {7, 23, "                ", 0x2F},
         {Centred("F1=Help     F10=Save     ESC=Abort"), 23, "F1=Help     F10=Save     ESC=Abort", 0x2F}},
        "note pad");
  });
  Type("call bob");
  for (int i = 0; i < 11; ++i) Press({keys::kEnter});
  Then([this] {
    EXPECT_EQ(platform::Video().cursor_row, 20);  // line 12
    EXPECT_EQ(platform::Video().cursor_col, 10);
  });
  Type("twelve");
  Press({keys::kEnter});
  Then([this] {
    // Line 13 at the top of page 2.
    EXPECT_EQ(platform::Video().cursor_row, 9);
    EXPECT_EQ(platform::Video().cursor_col, 42);
  });
  Type("page two");
  Press({keys::kF10});
  Then([this] {
    EXPECT_EQ(Text(7, 23, 12), " F1=Help    ");
    EXPECT_EQ(Text(23, 9, 3), "ANN");
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  const std::vector<std::string> lines = StoredLines();
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "CALL BOB");
  EXPECT_EQ(lines[11], "TWELVE");
  EXPECT_EQ(lines[12], "PAGE TWO");
  EXPECT_EQ(lines[1], "");
}

TEST_F(NotePad, EscKeepsTheLinesLeftAndDropsTheOneUnderTheCursor) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kF5});
  Type("one");
  Press({keys::kEnter});
  Type("two");
  Press({keys::kEsc});
  Press({keys::kF5});  // read back from the file
  Then([this] {
    EXPECT_EQ(Text(10, 9, 4), "ONE·");
    EXPECT_EQ(Text(10, 10, 2), "··");
  });
  Press({keys::kDown});
  Type("2");
  Press({keys::kF10, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  const std::vector<std::string> lines = StoredLines();
  ASSERT_EQ(lines.size(), 24u);  // still the one record
  EXPECT_EQ(lines[0], "ONE");
  EXPECT_EQ(lines[1], "2");
}

TEST_F(NotePad, HelpAndTheNotePadOverAForm) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kCtrlE, keys::kPgDn, keys::kF5, keys::kF1});
  Then([this] {
    ExpectSeen({{Centred("******* Note Pad Help *******"), 4, "******* Note Pad Help *******", 0x2F},
                {10, 6, "F10 ........... Save Note and Continue", 0x2F},
                {10, 8, "↑↓............. Move up and down to next line", 0x2F},
                {10, 10, "Ctrl + ← or →...Move up or down to next line", 0x2F},
                {10, 21, "      ......... Left button  - same as Enter", 0x2F}},
               "note pad help");
  });
  Press({keys::kEsc, keys::kEsc});  // the help, then the note pad
  Then([this] {
    // The form goes on on the back side.
    EXPECT_EQ(Text(10, 8, 9), "ANN ADAMS");
    EXPECT_EQ(Attr(12, 10), 0x70);
  });
  Type("typed after");
  Press({keys::kF10});
  Then([this] { EXPECT_EQ(Text(12, 10, 11), "typed after"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(StoredLines().size(), 24u);
}

}  // namespace
}  // namespace browsertest
