#include "console/window_stack.h"

#include <gtest/gtest.h>

#include "console/screen_write.h"
#include "platform/headless_host.h"
#include "platform/video.h"

namespace {

using console::Border;

class WindowStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::CloseWindowsTo(0);
    console::FillArea(1, 1, 80, 25, 177, 0x11);  // the desktop shade
  }
  void TearDown() override { console::CloseWindowsTo(0); }

  platform::ScopedHeadlessHost host_;
};

TEST_F(WindowStackTest, DoubleWindowWithShadowDrawsBorderInsideAndShadowCells) {
  console::OpenWindow(20, 10, 60, 14, Border::kDoubleShadow, 0x2F);

  EXPECT_EQ(host_->Text(20, 10, 3), "\u2554\u2550\u2550");
  EXPECT_EQ(host_->Char(60, 10), 187);
  EXPECT_EQ(host_->Char(20, 14), 200);
  EXPECT_EQ(host_->Char(60, 14), 188);
  EXPECT_EQ(host_->Char(20, 12), 186);
  EXPECT_EQ(host_->Char(40, 12), ' ');
  EXPECT_EQ(host_->Attr(40, 12), 0x2F);
  EXPECT_EQ(host_->Attr(20, 10), 0x2F);

  // Shadow: column left of the window from its second row to one below it,
  // and the row below it from its left column to two short of its right edge.
  EXPECT_EQ(host_->Char(19, 10), 177);
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(host_->Char(19, row), 219) << row;
    EXPECT_EQ(host_->Attr(19, row), 0x08) << row;
  }
  for (int col = 20; col <= 58; ++col) EXPECT_EQ(host_->Char(col, 15), 219) << col;
  EXPECT_EQ(host_->Char(59, 15), 177);
  EXPECT_EQ(host_->Char(60, 15), 177);
  EXPECT_EQ(host_->Char(19, 16), 177);
}

TEST_F(WindowStackTest, NestedWindowsRestoreExactlyWhatTheyCovered) {
  const platform::VideoState before = platform::Video();
  console::OpenWindow(10, 5, 50, 15, Border::kDoubleShadow, 0x5F);
  console::WriteText(12, 6, "inner text", 0x5F);
  const platform::VideoState middle = platform::Video();
  console::OpenWindow(30, 10, 70, 20, Border::kSingle, 0x4F);
  console::OpenWindow(1, 23, 80, 23, Border::kNone, 0x2F);
  console::WriteText(1, 23, "over the key line", 0x1F);
  EXPECT_EQ(console::WindowDepth(), 3);

  console::CloseWindow();
  console::CloseWindow();
  EXPECT_EQ(platform::Video().cells, middle.cells);
  console::CloseWindow();
  EXPECT_EQ(platform::Video().cells, before.cells);
  EXPECT_EQ(console::WindowDepth(), 0);
  console::CloseWindow();  // nothing open: no effect
}

TEST_F(WindowStackTest, BorderStylesUseTheirLineCharacters) {
  struct Case {
    Border border;
    std::uint8_t top_left, horizontal, vertical, bottom_right;
  };
  const Case cases[] = {
      {Border::kDouble, 201, 205, 186, 188},
      {Border::kSingle, 218, 196, 179, 217},
      {Border::kDoubleVertical, 214, 196, 186, 189},
  };
  for (const Case& c : cases) {
    console::OpenWindow(5, 5, 15, 9, c.border, 0x1F);
    EXPECT_EQ(host_->Char(5, 5), c.top_left);
    EXPECT_EQ(host_->Char(6, 5), c.horizontal);
    EXPECT_EQ(host_->Char(5, 6), c.vertical);
    EXPECT_EQ(host_->Char(15, 9), c.bottom_right);
    EXPECT_EQ(host_->Char(4, 6), 177) << "no shadow";
    console::CloseWindow();
  }
}

// A scoped window gives back what it covered on every way out of its scope,
// also the windows left open above it; Close() before the end does it once.
TEST_F(WindowStackTest, ScopedWindowClosesOnEveryWayOutAndTakesWhatIsAboveIt) {
  const platform::VideoState desktop = platform::Video();
  try {
    const console::ScopedWindow window(20, 10, 60, 14, Border::kDoubleShadow, 0x2F);
    console::OpenWindow(30, 11, 50, 13, Border::kDouble, 0x4F);  // left open
    EXPECT_EQ(console::WindowDepth(), 2);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(console::WindowDepth(), 0);
  EXPECT_EQ(platform::Video().cells, desktop.cells);

  console::OpenWindow(1, 1, 10, 5, Border::kSingle, 0x1F);
  {
    console::ScopedWindow window(20, 10, 60, 14, Border::kDoubleShadow, 0x2F);
    window.Close();
    EXPECT_EQ(console::WindowDepth(), 1);
    console::OpenWindow(30, 11, 50, 13, Border::kDouble, 0x4F);  // opened after the close: not its own
  }
  EXPECT_EQ(console::WindowDepth(), 2);
}

TEST(ScreenWrite, CentringRules) {
  EXPECT_EQ(console::CentredColumn(11), 35);  // "Browse Mode"
  EXPECT_EQ(console::CentredColumn(0), 40);
  EXPECT_EQ(console::CentredColumnBetween(9, 40, 7), 21);    // "Page 1:"
  EXPECT_EQ(console::CentredColumnBetween(41, 72, 7), 53);   // "Page 2:"
  EXPECT_EQ(console::CentredColumnBetween(52, 75, 30), 52);  // too long: starts at a
}

TEST(ScreenWrite, TextPastColumnEightyIsDropped) {
  platform::ScopedHeadlessHost host;
  console::WriteText(78, 1, "abcdef", 0x1E);
  EXPECT_EQ(host->Text(78, 1, 3), "abc");
  EXPECT_EQ(host->Char(1, 2), ' ');
}

}  // namespace
