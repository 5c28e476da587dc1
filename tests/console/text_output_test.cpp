#include "console/text_output.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_write.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/report_output.h"
#include "platform/video.h"

namespace {

constexpr std::uint8_t kDesk = 177;

class TextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ResetTextOutput();
    console::FillArea(1, 1, 80, 25, kDesk, 0x11);
  }
  void TearDown() override {
    console::ResetTextOutput();
    console::RemoveScreenReport();
  }

  // Nothing outside the window (col1..col2 x row1..row2) may change.
  void ExpectDeskAround(int col1, int row1, int col2, int row2) {
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        if (col >= col1 && col <= col2 && row >= row1 && row <= row2) continue;
        ASSERT_EQ(host_->Char(col, row), kDesk) << col << "," << row;
      }
    }
  }

  platform::ScopedHeadlessHost host_;
};

TEST_F(TextOutputTest, DefaultsAreTheWholeScreenWithoutSnowCheckingAndWithDirectVideo) {
  const console::TextOutput& out = console::Output();
  EXPECT_EQ(out.col1, 1);
  EXPECT_EQ(out.row1, 1);
  EXPECT_EQ(out.col2, 80);
  EXPECT_EQ(out.row2, 25);
  EXPECT_FALSE(out.snow_checking);
  EXPECT_TRUE(out.direct_video);
}

TEST_F(TextOutputTest, TextWrapsAtTheRightBoundAndScrollsInsideTheWindow) {
  console::SetOutputWindow(10, 5, 14, 7);  // 5 columns, 3 rows
  console::SetOutputColour(0x1F);
  console::ClearOutput();

  console::OutputText("ABCDEFGHIJ");  // two full rows: the cursor wraps to row 7
  EXPECT_EQ(host_->Text(10, 5, 5), "ABCDE");
  EXPECT_EQ(host_->Text(10, 6, 5), "FGHIJ");
  EXPECT_EQ(console::OutputCursor().row, 3);
  EXPECT_EQ(console::OutputCursor().col, 1);

  console::OutputLine("KLM");  // the line end at the bottom scrolls one line up
  EXPECT_EQ(host_->Text(10, 5, 5), "FGHIJ");
  EXPECT_EQ(host_->Text(10, 6, 5), "KLM  ");
  EXPECT_EQ(host_->Text(10, 7, 5), "     ");
  EXPECT_EQ(host_->Attr(10, 6), 0x1F);
  EXPECT_EQ(host_->Attr(14, 7), 0x1F);
  EXPECT_EQ(console::OutputCursor().row, 3);
  ExpectDeskAround(10, 5, 14, 7);
}

TEST_F(TextOutputTest, LongLinesContinueOnTheNextRowAndTheNextLineFollowsThem) {
  // A phone book line of 135 characters in a 78-column area takes two rows.
  console::SetOutputWindow(2, 2, 79, 23);
  console::ClearOutput();
  const std::string line = std::string(78, 'a') + std::string(57, 'b');
  console::OutputLine(line);
  console::OutputLine("next");
  EXPECT_EQ(host_->Text(2, 2, 78), std::string(78, 'a'));
  EXPECT_EQ(host_->Text(2, 3, 58), std::string(57, 'b') + " ");
  EXPECT_EQ(host_->Text(2, 4, 5), "next ");
  ExpectDeskAround(2, 2, 79, 23);
}

TEST_F(TextOutputTest, OnlyLineEndsAreControlsAndOtherBytesShowAsGlyphs) {
  console::SetOutputWindow(1, 1, 80, 25);
  console::ClearOutput();
  console::OutputText(std::string("A\x1b[2J\x07\x08Z", 8));
  EXPECT_EQ(host_->Char(1, 1), 'A');
  EXPECT_EQ(host_->Char(2, 1), 27);
  EXPECT_EQ(host_->Text(3, 1, 3), "[2J");
  EXPECT_EQ(host_->Char(6, 1), 7);
  EXPECT_EQ(host_->Char(7, 1), 8);
  EXPECT_EQ(host_->Char(8, 1), 'Z');

  console::OutputText("\rB\nC");  // back to the left bound, then down a line
  EXPECT_EQ(host_->Char(1, 1), 'B');
  EXPECT_EQ(host_->Char(2, 2), 'C');
}

TEST_F(TextOutputTest, GotoAndCursorAreRelativeToTheWindowAndClipped) {
  console::SetOutputWindow(28, 14, 68, 19);
  EXPECT_EQ(platform::Video().cursor_col, 28);
  EXPECT_EQ(platform::Video().cursor_row, 14);
  console::OutputGoto(3, 2);
  console::OutputText("x");
  EXPECT_EQ(host_->Char(30, 15), 'x');
  EXPECT_EQ(console::OutputCursor().col, 4);
  EXPECT_EQ(console::OutputCursor().row, 2);

  console::OutputGoto(100, 100);
  EXPECT_EQ(platform::Video().cursor_col, 68);
  EXPECT_EQ(platform::Video().cursor_row, 19);

  // A cursor moved outside the window by someone else writes at its top left.
  platform::SetCursorPos(1, 1);
  console::OutputText("y");
  EXPECT_EQ(host_->Char(28, 14), 'y');
  EXPECT_EQ(host_->Char(1, 1), kDesk);
}

TEST_F(TextOutputTest, ClearFillsOnlyTheWindowInTheTextColour) {
  console::SetOutputWindow(17, 4, 63, 20);
  console::SetOutputColour(0x2F);
  console::OutputGoto(5, 5);
  console::ClearOutput();
  EXPECT_EQ(host_->Char(17, 4), ' ');
  EXPECT_EQ(host_->Attr(63, 20), 0x2F);
  EXPECT_EQ(platform::Video().cursor_col, 17);
  EXPECT_EQ(platform::Video().cursor_row, 4);
  ExpectDeskAround(17, 4, 63, 20);
}

TEST_F(TextOutputTest, DirectVideoOffGivesTheSameCellsThroughTheSlowPath) {
  const auto write_lines = [] {
    console::SetOutputWindow(5, 5, 20, 8);
    console::SetOutputColour(0x1F);
    console::ClearOutput();
    for (const char* line : {"first line", "second", "third line here", "fourth", "fifth"}) {
      console::OutputLine(line);
    }
  };
  write_lines();
  const platform::VideoState direct = platform::Video();
  EXPECT_EQ(console::Output().slow_cells, 0u);

  console::FillArea(1, 1, 80, 25, kDesk, 0x11);
  console::SetDirectVideo(false);
  const int presents_before = host_->Presents();
  write_lines();
  EXPECT_EQ(platform::Video().cells, direct.cells);
  EXPECT_EQ(console::Output().slow_cells, 10u + 6 + 15 + 6 + 5);
  EXPECT_GE(host_->Presents() - presents_before, 5);  // the screen is shown after each line
}

TEST_F(TextOutputTest, ScreenReportWritesAtTheCursorAndWaitsWithoutReadingTheKey) {
  console::InstallScreenReport();
  console::SetOutputColour(0x4F);
  platform::SetCursorPos(1, 10);
  platform::ReportWriteLine("I/O error 5 in OpenUntypedFile");
  platform::ReportWriteLine("Press any key");
  EXPECT_EQ(host_->Text(1, 10, 30), "I/O error 5 in OpenUntypedFile");
  EXPECT_EQ(host_->Text(1, 11, 13), "Press any key");
  EXPECT_EQ(host_->Attr(1, 10), 0x4F);
  EXPECT_EQ(platform::Video().cursor_row, 12);

  host_->PushDelay(700);
  host_->PushKey('k');
  platform::ReportWaitForKey();
  EXPECT_EQ(platform::Millis(), 700u);
  EXPECT_EQ(host_->PendingKeys(), 1u);

  host_->FlushKeys();
  platform::ReportWaitForKey();  // no input will ever come: it gives up
  console::RemoveScreenReport();
}

}  // namespace
