// The toolkit on a real terminal: a window, a form and the menu of the demo
// program, typed at and read back through tmux.
#include <gtest/gtest.h>

#include "e2e/tmux_driver.h"

namespace {

TEST(ToolkitOnTerminal, WindowFormAndMenu) {
  e2e::TmuxSession session({TOOLKIT_DEMO_PATH});
  ASSERT_TRUE(session.WaitForText("Toolkit demo")) << session.Dump();

  // The window: its corner glyphs, the shadow and the dialog colours
  // (bright white on magenta).
  ASSERT_TRUE(session.WaitForRow(5, "╔")) << session.Dump();
  EXPECT_EQ(session.CellAt(10, 5).glyph, "╔");
  EXPECT_EQ(session.CellAt(70, 12).glyph, "╝");
  EXPECT_EQ(session.CellAt(9, 8).glyph, "█");
  const e2e::StyledCell label = session.CellAt(12, 7);
  EXPECT_EQ(label.glyph, "N");
  EXPECT_EQ(label.style.bg, 5);
  EXPECT_EQ(label.style.fg, 15);
  EXPECT_EQ(session.CellAt(40, 8).style.bg, 5);
  // Empty input positions as middle dots, the mask's literals as they are.
  EXPECT_NE(session.Row(9).find("(···) ···-····"), std::string::npos) << session.Dump();

  // Lower case typed into a "!" field shows in capitals; Tab moves on; the
  // phone mask skips its literals; F10 ends the form and keeps both fields.
  session.SendText("ann");
  ASSERT_TRUE(session.WaitForRow(7, "ANN")) << session.Dump();
  session.SendKeys({"Tab"});
  session.SendText("5551234567");
  ASSERT_TRUE(session.WaitForRow(9, "(555) 123-4567")) << session.Dump();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitForText("Name=ANN Phone=5551234567 key=196")) << session.Dump();

  // The menu opens with its first pull-down, the highlight between the
  // arrow-head characters; Down and Enter choose the second entry.
  ASSERT_TRUE(session.WaitForText("►Open◄")) << session.Dump();
  session.SendKeys({"Down"});
  ASSERT_TRUE(session.WaitForText("►Save◄")) << session.Dump();
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitForText("Menu=1/2")) << session.Dump();
  EXPECT_EQ(session.Row(20).find("Save"), std::string::npos) << "the pull-down is gone";

  session.SendKeys({"q"});
  EXPECT_TRUE(e2e::WaitFor([&] { return session.Query("#{pane_dead}") == "1" || session.Rows().empty(); }))
      << session.Dump();
}

}  // namespace
