// The terminal host on a real terminal: host_demo runs in tmux at 80 x 25.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/temp_dir.h"

namespace {

using e2e::TmuxOptions;
using e2e::TmuxSession;

const std::string kDemo = HOST_DEMO_PATH;

// Runs the command in a shell that compares the terminal modes before and
// after it and says so, then stays so the pane can be read.
std::vector<std::string> WithRestoreCheck(std::vector<std::string> command) {
  std::vector<std::string> out = {"sh", "-c",
                                  "before=$(stty -g); \"$@\"; rc=$?; after=$(stty -g); "
                                  "if [ \"$before\" = \"$after\" ]; then echo \"tty restored, exit $rc\"; "
                                  "else echo \"tty changed, exit $rc\"; fi; exec sleep 600",
                                  "sh"};
  out.insert(out.end(), command.begin(), command.end());
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo numbers the keys it reads: "key #3: 187".
class KeyCounter {
 public:
  // `row`: where the demo's row 20 stands on the terminal.
  explicit KeyCounter(TmuxSession& session, int row = 20) : session_(session), row_(row) {}
  ::testing::AssertionResult Shows(int code) {
    const std::string expected = "key #" + std::to_string(++count_) + ": " + std::to_string(code);
    if (session_.WaitForRow(row_, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected \"" << expected << "\"\n" << session_.Dump();
  }

 private:
  TmuxSession& session_;
  int row_;
  int count_ = 0;
};

bool Started(TmuxSession& session) { return session.WaitForRow(20, "key #0: none"); }

TEST(HostDemo, DrawsGlyphsColoursAndTheCursor) {
  TmuxSession session({kDemo});
  ASSERT_TRUE(Started(session)) << session.Dump();

  const auto rows = session.StyledRows();
  ASSERT_GE(rows.size(), 23u) << session.Dump();
  EXPECT_EQ(session.CellAt(2, 3).glyph, "╔");
  EXPECT_EQ(session.CellAt(30, 3).glyph, "╗");
  EXPECT_EQ(session.CellAt(2, 7).glyph, "╚");
  EXPECT_EQ(session.CellAt(30, 7).glyph, "╝");
  EXPECT_NE(session.Row(9).find("░▒▓█"), std::string::npos);
  EXPECT_EQ(session.CellAt(10, 12).glyph, "·");
  // The escape sequence in the data shows as glyphs and cleared nothing.
  EXPECT_NE(session.Row(14).find("←[2J←[31m¢0m•"), std::string::npos) << session.Dump();
  EXPECT_NE(session.Row(1).find("TERMINAL HOST DEMO"), std::string::npos);
  EXPECT_NE(session.Row(16).find("display: colour"), std::string::npos);

  const e2e::CellStyle alert = session.CellAt(11, 10).style;  // 4Fh
  EXPECT_EQ(alert.fg, 15);
  EXPECT_EQ(alert.bg, 1);
  const e2e::CellStyle reverse = session.CellAt(11, 11).style;  // 70h
  EXPECT_EQ(reverse.fg, 0);
  EXPECT_EQ(reverse.bg, 7);
  const e2e::CellStyle blink = session.CellAt(10, 13).style;  // 8Eh
  EXPECT_TRUE(blink.blink);
  EXPECT_EQ(blink.fg, 11);
  EXPECT_EQ(blink.bg, 0);

  EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y} #{cursor_flag}"), "4,21 1");
  EXPECT_EQ(session.Query("#{alternate_on} #{mouse_any_flag}"), "1 1");
  session.SendKeys({"F2"});  // the demo hides the cursor
  EXPECT_TRUE(session.WaitUntil([&] { return session.Query("#{cursor_flag}") == "0"; }));
}

struct KeyCase {
  std::string tmux_key;  // a tmux key name, or text when `literal`
  bool literal;
  int code;
};

// X10 mouse report (what ncurses expects where the description says \E[M).
std::string X10Mouse(int button) {
  return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(32 + 5) +
         static_cast<char>(32 + 5);
}

struct TermCase {
  const char* term;
  std::string left_press, left_release, right_press, wheel_up, wheel_down;
};

void PrintTo(const TermCase& c, std::ostream* out) { *out << c.term; }

class HostDemoKeys : public ::testing::TestWithParam<TermCase> {};

TEST_P(HostDemoKeys, DecodesTheKeysOfTheProgram) {
  const TermCase& term = GetParam();
  TmuxOptions options;
  options.term = term.term;
  TmuxSession session({kDemo}, options);
  ASSERT_TRUE(Started(session)) << session.Dump();
  ASSERT_EQ(session.Query("#{pane_dead}"), "0");

  const std::vector<KeyCase> cases = {
      {"F1", false, 187},
      {"F5", false, 191},
      {"C-Home", false, 247},
      {"C-End", false, 245},
      {"C-Left", false, 243},
      {"C-Right", false, 244},
      {"C-NPage", false, 246},
      {"M-a", false, 158},
      {"BTab", false, 143},
      {"Escape", false, 27},
      {"a", false, 97},  // Esc answered alone; the next letter stays a letter
      {"Home", false, 199},
      {"End", false, 207},
      {"PPage", false, 201},
      {"NPage", false, 209},
      {"IC", false, 210},
      {"DC", false, 211},
      {"Up", false, 200},
      {"Down", false, 208},
      {"Left", false, 203},
      {"Right", false, 205},
      {"Enter", false, 13},
      {"BSpace", false, 8},
      {"Tab", false, 9},
      {"C-a", false, 1},
      {"C-s", false, 19},
      {"Ü", true, 256 + 0x9A},
      {"€", true, 512},
      {term.left_press, true, 133},
      {term.left_release + "x", true, 'x'},  // a release makes no key
      {term.right_press, true, 132},
      {term.wheel_up, true, 128},
      {term.wheel_down, true, 129},
  };
  KeyCounter keys(session);
  for (const KeyCase& c : cases) {
    if (c.literal) {
      session.SendText(c.tmux_key);
    } else {
      session.SendKeys({c.tmux_key});
    }
    ASSERT_TRUE(keys.Shows(c.code)) << term.term << ", key " << c.tmux_key;
  }
  // Keys that arrive together are all kept, in order.
  session.SendText("xyz");
  ASSERT_TRUE(session.WaitForRow(21, "120 121 122")) << session.Dump();
}

INSTANTIATE_TEST_SUITE_P(Terms, HostDemoKeys,
                         ::testing::Values(TermCase{"xterm-256color", "\x1b[<0;5;5M", "\x1b[<0;5;5m",
                                                    "\x1b[<2;5;5M", "\x1b[<64;5;5M", "\x1b[<65;5;5M"},
                                           TermCase{"screen-256color", X10Mouse(0), X10Mouse(3), X10Mouse(2),
                                                    X10Mouse(64), X10Mouse(65)},
                                           TermCase{"tmux-256color", X10Mouse(0), X10Mouse(3), X10Mouse(2),
                                                    X10Mouse(64), X10Mouse(65)}),
                         [](const ::testing::TestParamInfo<TermCase>& info) {
                           std::string name = info.param.term;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(HostDemo, TooSmallTerminalAsksToEnlargeAndRecovers) {
  // tmux keeps the colour of a stretch a terminal with "bce" clears, but its
  // capture leaves such a stretch out: a type without it has the margin's
  // blanks sent one by one.
  TmuxOptions options;
  options.term = "tmux-256color";
  TmuxSession session({kDemo}, options);
  ASSERT_TRUE(Started(session)) << session.Dump();

  session.Resize(60, 20);
  ASSERT_TRUE(session.WaitForText("needs a terminal of at least 80 x 25")) << session.Dump();
  EXPECT_TRUE(session.WaitForText("60x20. Please enlarge it.")) << session.Dump();
  EXPECT_FALSE(session.WaitForText("TERMINAL HOST DEMO", std::chrono::milliseconds(0)));

  // Larger: the screen stands in the middle (10 columns and 2 rows in), the
  // margin in the desktop's blue.
  session.Resize(100, 30);
  ASSERT_TRUE(session.WaitForText("TERMINAL HOST DEMO")) << session.Dump();
  EXPECT_EQ(session.CellAt(12, 5).glyph, "╔");
  EXPECT_EQ(session.CellAt(21, 12).style.bg, 1);
  for (const auto& [col, row] : {std::pair{1, 1}, {10, 15}, {91, 15}, {100, 30}, {50, 2}, {50, 28}}) {
    EXPECT_EQ(session.CellAt(col, row).style.bg, 4) << col << "," << row;
  }
  KeyCounter keys(session, 22);
  session.SendKeys({"F1"});
  EXPECT_TRUE(keys.Shows(187));
  EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y}"), "14,23") << "the cursor moved with the screen";
}

TEST(HostDemo, EveryEndRunsTheExitHandlersAndRestoresTheTerminal) {
  enum class How { kF10, kCtrlQ, kTerminate, kInterrupt };
  struct Case {
    const char* what;
    How how;
    int exit_code;
  } const cases[] = {
      {"F10 ends through the exit chain", How::kF10, 5},
      {"Ctrl+Q returns normally", How::kCtrlQ, 0},
      {"SIGTERM", How::kTerminate, 0},
      {"SIGINT", How::kInterrupt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::string marker = dir.file("marker");
    TmuxSession session(WithRestoreCheck({kDemo, "--marker", marker, "--exit-code", "5"}));
    ASSERT_TRUE(Started(session)) << session.Dump();
    switch (c.how) {
      case How::kF10:
        session.SendKeys({"F10"});
        break;
      case How::kCtrlQ:
        session.SendKeys({"C-q"});
        break;
      case How::kTerminate:
      case How::kInterrupt: {
        const std::string row = session.Row(18);
        const pid_t pid = static_cast<pid_t>(std::stol(row.substr(row.find("pid ") + 4)));
        ASSERT_EQ(::kill(pid, c.how == How::kTerminate ? SIGTERM : SIGINT), 0);
        break;
      }
    }
    const std::string expected = "tty restored, exit " + std::to_string(c.exit_code);
    ASSERT_TRUE(session.WaitForText(expected)) << session.Dump();
    EXPECT_EQ(ReadFile(marker), "exit handlers ran\nended with code " + std::to_string(c.exit_code) + "\n");
    EXPECT_EQ(session.Query("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  }
}

TEST(HostDemo, ExitAndUncaughtExceptionsStillRestoreTheTerminal) {
  struct Case {
    const char* key;
    int exit_code;
  } const cases[] = {
      {"F8", 2},    // exit(2)
      {"F9", 134},  // std::terminate, then abort
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TmuxSession session(WithRestoreCheck({kDemo}));
    ASSERT_TRUE(Started(session)) << session.Dump();
    session.SendKeys({c.key});
    ASSERT_TRUE(session.WaitForText("tty restored, exit " + std::to_string(c.exit_code))) << session.Dump();
    EXPECT_EQ(session.Query("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  }
}

// In a locale that is not UTF-8 the boxes come through the terminal's
// line-drawing set and other glyphs as plain characters: no byte of UTF-8
// reaches the terminal.
TEST(HostDemo, WithoutAUtf8LocaleBoxesUseTheLineDrawingSet) {
  testsupport::TempDir dir;
  TmuxOptions options;
  options.env = {"LANG=C", "LC_ALL=C"};
  TmuxSession session({kDemo}, options);
  session.RecordOutput(dir.file("out"));
  ASSERT_TRUE(Started(session)) << session.Dump();
  session.SendKeys({"F1"});
  KeyCounter keys(session);
  ASSERT_TRUE(keys.Shows(187));
  EXPECT_EQ(session.CellAt(2, 3).glyph, "┌");  // a double line as the set's single one
  EXPECT_EQ(session.CellAt(30, 7).glyph, "┘");
  EXPECT_EQ(session.CellAt(10, 9).glyph, "▒");   // a shade as its checkerboard
  EXPECT_EQ(session.CellAt(10, 12).glyph, ".");  // the empty position's dot as a plain one
  const std::string sent = ReadFile(dir.file("out"));
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(
      std::count_if(sent.begin(), sent.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
      0);
}

TEST(HostDemo, ClosedTerminalRunsTheExitHandlers) {
  testsupport::TempDir dir;
  const std::string marker = dir.file("marker");
  TmuxSession session({kDemo, "--marker", marker});
  ASSERT_TRUE(Started(session)) << session.Dump();
  session.KillPane();
  EXPECT_TRUE(e2e::WaitFor([&] { return ReadFile(marker).find("ended with code 0") != std::string::npos; }))
      << ReadFile(marker);
  EXPECT_EQ(ReadFile(marker), "exit handlers ran\nended with code 0\n");
}

TEST(HostDemo, NoColorGivesTheMonochromeLook) {
  TmuxOptions options;
  options.env = {"NO_COLOR=1"};
  TmuxSession session({kDemo}, options);
  ASSERT_TRUE(Started(session)) << session.Dump();
  EXPECT_NE(session.Row(16).find("display: mono"), std::string::npos);
  const e2e::CellStyle alert = session.CellAt(11, 10).style;  // 4Fh: bright, no colour
  EXPECT_EQ(alert.fg, -1);
  EXPECT_EQ(alert.bg, -1);
  EXPECT_TRUE(alert.bold);
  const e2e::CellStyle reverse = session.CellAt(11, 11).style;  // 70h
  EXPECT_TRUE(reverse.reverse);
  EXPECT_EQ(reverse.fg, -1);
  EXPECT_EQ(reverse.bg, -1);
}

TEST(HostDemo, WithoutATerminalItSaysSoAndStops) {
  const e2e::ProcessResult result = e2e::RunProcess({kDemo});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("needs a terminal"), std::string::npos) << result.output;
}

}  // namespace
