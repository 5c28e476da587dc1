// The shell's screen drawn again after a pop-up: a terminal that is sent
// the redraw is then in the state the shell left, so that what the shell
// writes next lands where it would have landed without the pop-up.
#include "platform/shell_host/shell_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"

namespace {

using platform::ShellScreen;

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// What a terminal of the screen's size shows.
platform::VideoState Shown(const ShellScreen& screen) {
  platform::VideoState video;
  screen.CopyToVideo(video);
  return video;
}

TEST(ShellScreen, TheRedrawLeavesTheTerminalAsTheShellDidAlsoWithAWrapPending) {
  const std::string row80 = Repeat('a', 79) + "Z";
  const struct {
    const char* name;
    std::string shell;  // what the shell wrote before the pop-up
    bool pending;
  } cases[] = {
      {"the last column written", row80, true},
      {"one column short", Repeat('a', 79), false},
      {"colours after it", row80 + "\x1b[1;31m", true},
      {"the last column erased", Repeat('a', 79) + "\x1b[K", false},
      {"a carriage return after it", row80 + "\r", false},
      {"the cursor put back on it", row80 + "\x1b[1;80H", false},
      {"autowrap off", "\x1b[?7l" + row80, false},
      {"a wide character last", Repeat('a', 78) + "\xe4\xb8\x96", true},
      {"on the last row", "\x1b[25;1H" + row80, true},
      {"in scrolling margins with origin mode", "\x1b[5;20r\x1b[?6h\x1b[3;1H" + row80, true},
      {"a coloured cell last", "\x1b[44m" + row80 + "\x1b[0m", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellScreen shell(25, 80);
    shell.Feed("\x1b[2;1Hfirst line\r\n" + c.shell);
    EXPECT_EQ(shell.wrap_pending(), c.pending);

    ShellScreen terminal(25, 80);
    terminal.Feed("left over from the pop-up\r\n\x1b[?7h");
    terminal.Feed(shell.Redraw());
    EXPECT_EQ(Shown(terminal).cells, Shown(shell).cells);

    shell.Feed("y");
    terminal.Feed("y");
    const platform::VideoState want = Shown(shell);
    const platform::VideoState got = Shown(terminal);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.cursor_row, want.cursor_row);
    EXPECT_EQ(got.cursor_col, want.cursor_col);
  }
}

// On a larger terminal the pop-up stands in its middle, over the part of
// the shell's screen that lies there.
TEST(ShellScreen, APopUpOnALargerTerminalIsOverTheMiddleOfTheShellsScreen) {
  ShellScreen shell(40, 120);
  shell.Feed("\x1b[1;1Houtside\x1b[8;21Hinside\x1b[32;100Hlast");
  const platform::VideoState video = Shown(shell);
  EXPECT_EQ(video.cells[0].ch, 'i');
  EXPECT_EQ(video.cells[5].ch, 'e');
  EXPECT_EQ(video.cells[24 * 80 + 79].ch, 'l');  // the rest is in the margin
  EXPECT_EQ(video.cursor_row, 25);
  EXPECT_EQ(video.cursor_col, 80);
  for (const platform::Cell& cell : video.cells) EXPECT_NE(cell.ch, 'o');
}

}  // namespace
