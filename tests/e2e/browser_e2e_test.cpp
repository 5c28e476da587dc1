// The card browser as a user meets it: the real program, copied into a fresh
// directory, in an 80 x 25 terminal under tmux.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/temp_dir.h"

namespace {

using e2e::TmuxOptions;
using e2e::TmuxSession;
using namespace std::chrono_literals;

const std::string kProgram = RIZO3_PATH;

// A directory holding its own copy of the program (its data lives beside it).
class ProgramDir {
 public:
  ProgramDir() { std::filesystem::copy_file(kProgram, dir_.file("rizo3")); }
  // Starts the program there; the shell notes its pid and, after it ends,
  // its exit code, then stays so the pane can be read.
  std::unique_ptr<TmuxSession> Start() {
    TmuxOptions options;
    options.directory = dir_.path().string();
    return std::make_unique<TmuxSession>(
        std::vector<std::string>{"sh", "-c", "echo $$ > pid; exec ./rizo3 2>stderr.txt", "sh"}, options);
  }
  std::unique_ptr<TmuxSession> StartKeepingThePane() {
    TmuxOptions options;
    options.directory = dir_.path().string();
    return std::make_unique<TmuxSession>(
        std::vector<std::string>{"sh", "-c", "./rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600"},
        options);
  }
  // As StartKeepingThePane, but the program starts only once Go() is
  // called, so that the test can first record the terminal's output.
  std::unique_ptr<TmuxSession> StartWhenTold() {
    TmuxOptions options;
    options.directory = dir_.path().string();
    return std::make_unique<TmuxSession>(
        std::vector<std::string>{"sh", "-c",
                                 "while [ ! -e go ]; do sleep 0.02; done; ./rizo3 2>stderr.txt; "
                                 "echo \"ended with $?\"; exec sleep 600"},
        options);
  }
  void Go() const { std::ofstream(dir_.file("go")) << "\n"; }
  std::string File(const std::string& name) const { return dir_.file(name); }
  std::string Text(const std::string& name) const {
    std::ifstream in(dir_.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  pid_t Pid() const {
    std::ifstream in(dir_.file("pid"));
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

 private:
  testsupport::TempDir dir_;
};

// Gone, or a zombie nobody reaps yet (the pane's process has tmux as its
// parent, which may be gone before it can wait for it).
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool RowHas(TmuxSession& session, int row, std::string_view text) {
  return session.WaitForRow(row, text, 10s);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Types a first and a last name into the form (in lower case: the form
// shows capitals) and saves the card with F10, which offers the next one.
void AddCard(TmuxSession& session, const std::string& first, const std::string& last) {
  session.SendText(first);
  session.SendKeys({"Tab"});
  session.SendText(last);
  ASSERT_TRUE(RowHas(session, 10, "Last Name : " + Upper(last))) << session.Dump();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitUntil([&] { return session.Row(9).find(Upper(first)) == std::string::npos; }, 10s))
      << session.Dump();
}

// From the first start on an empty card file: Add Mode from the menu, one
// card added, back in Browse Mode.
void AddFirstCard(TmuxSession& session, const std::string& first, const std::string& last) {
  ASSERT_TRUE(session.WaitForText("Data File is Empty", 20s)) << session.Dump();
  session.SendKeys({"Enter"});
  ASSERT_TRUE(RowHas(session, 6, "Add Mode")) << session.Dump();
  AddCard(session, first, last);
  session.SendKeys({"Escape"});
  ASSERT_TRUE(RowHas(session, 6, "Browse Mode")) << session.Dump();
}

TEST(BrowserE2e, EmptyStartAddBrowseQuitAndFindTheCardsAgain) {
  ProgramDir dir;
  {
    auto session = dir.StartKeepingThePane();
    ASSERT_TRUE(session->WaitForText("Data File is Empty", 20s)) << session->Dump();
    EXPECT_TRUE(RowHas(*session, 21, "or Index Files are Missing or Corrupt!"));
    EXPECT_TRUE(RowHas(*session, 6, "Add card"));  // the menu is open on Add
    EXPECT_TRUE(dir.Has("CARD.DAT") && dir.Has("NOTEPAD.DAT") && dir.Has("TAG.NDX"));

    session->SendKeys({"Enter"});
    ASSERT_TRUE(RowHas(*session, 6, "Add Mode")) << session->Dump();
    AddCard(*session, "john", "smith");
    AddCard(*session, "mary", "adams");
    session->SendKeys({"Escape"});
    ASSERT_TRUE(RowHas(*session, 6, "Browse Mode")) << session->Dump();
    EXPECT_TRUE(RowHas(*session, 9, "First Name: MARY"));

    // The colours of the real terminal: "Browse Mode" white on blue, the card
    // window white on cyan (PC colours 1 and 3 are terminal colours 4 and 6).
    const e2e::CellStyle mode = session->CellAt(35, 6).style;
    EXPECT_EQ(mode.fg, 15);
    EXPECT_EQ(mode.bg, 4);
    const e2e::CellStyle border = session->CellAt(9, 7).style;
    EXPECT_EQ(border.bg, 6);
    EXPECT_EQ(session->CellAt(9, 7).glyph, "╔");

    session->SendKeys({"Down"});
    EXPECT_TRUE(RowHas(*session, 10, "Last Name : SMITH")) << session->Dump();
    session->SendKeys({"Down"});  // wraps to the first card
    EXPECT_TRUE(RowHas(*session, 10, "Last Name : ADAMS")) << session->Dump();
    session->SendKeys({"C-q"});
    ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  }
  {
    auto session = dir.StartKeepingThePane();
    ASSERT_TRUE(RowHas(*session, 6, "Browse Mode")) << session->Dump();
    EXPECT_TRUE(RowHas(*session, 10, "Last Name : ADAMS"));
    session->SendKeys({"s"});  // zoom
    EXPECT_TRUE(RowHas(*session, 9, "First Name: JOHN")) << session->Dump();
    session->SendKeys({"C-q"});
    ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  }
}

// The windows that announce work reading no key (loading, tagging,
// untagging, deleting, closing the files) reach the terminal before the work,
// however briefly they stand there; and the two closing lines stay on the
// terminal after the program has given it back.
TEST(BrowserE2e, NoticesReachTheTerminalAndTheGoodbyeStays) {
  ProgramDir dir;
  auto session = dir.StartWhenTold();
  session->RecordOutput(dir.File("output.log"));
  dir.Go();
  ASSERT_NO_FATAL_FAILURE(AddFirstCard(*session, "ann", "adams"));
  session->SendKeys({"C-Home"});
  ASSERT_TRUE(RowHas(*session, 20, "* Tagged *")) << session->Dump();
  session->SendKeys({"C-End"});
  ASSERT_TRUE(session->WaitUntil([&] { return session->Row(20).find("Tagged") == std::string::npos; }, 10s))
      << session->Dump();
  session->SendKeys({"C-d"});
  ASSERT_TRUE(RowHas(*session, 21, "DELETE THIS CARD ?")) << session->Dump();
  session->SendKeys({"y"});
  ASSERT_TRUE(RowHas(*session, 6, "Browse Mode")) << session->Dump();
  session->SendKeys({"C-q"});
  ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();

  // What was drawn on the program's screen, before it left the alternate screen.
  const std::string leave_screen = "\x1b[?1049l";
  std::string output;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        output = dir.Text("output.log");
        return output.find(leave_screen) != std::string::npos;
      },
      10s))
      << output.size() << " bytes recorded";
  const std::string drawn = output.substr(0, output.find(leave_screen));
  for (const char* line : {"Please Stand-by", "Loading Card.dat", "Please Wait while tagging all Cards!",
                           "Please Wait while removing tags from all Cards!", "Card is being deleted",
                           "Closing files and saving data.", "Thank you for using Cardello v3.0"}) {
    EXPECT_NE(drawn.find(line), std::string::npos) << line;
  }

  // After it, on the terminal as the shell has it again: the banner, then
  // the goodbye where it stood in the window's columns.
  const std::vector<std::string> rows = session->Rows();
  const auto ended = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("ended with 0") != std::string::npos;
  });
  ASSERT_GE(ended - rows.begin(), 2) << session->Dump();
  EXPECT_EQ(*(ended - 2), std::string(24, ' ') + "Closing files and saving data.") << session->Dump();
  EXPECT_EQ(*(ended - 1), std::string(23, ' ') + "Thank you for using Cardello v3.0") << session->Dump();
}

// On a terminal too small to show the card, every key is typed blind and
// dropped, but Ctrl+Q and Ctrl+C still end the program the ordinary way:
// the changes are written and the exit code is 0.
TEST(BrowserE2e, CtrlQAndCtrlCEndTheProgramOnATooSmallTerminal) {
  for (const char* key : {"C-q", "C-c"}) {
    SCOPED_TRACE(key);
    ProgramDir dir;
    {
      auto session = dir.StartKeepingThePane();
      ASSERT_NO_FATAL_FAILURE(AddFirstCard(*session, "small", "screen"));
      session->SendKeys({"C-t"});
      ASSERT_TRUE(RowHas(*session, 20, "* Tagged *")) << session->Dump();
      session->Resize(60, 20);
      ASSERT_TRUE(session->WaitForText("Please enlarge it.")) << session->Dump();
      session->SendKeys({"C-t", key});  // the tag key is dropped, the end key is not
      ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
    }
    auto session = dir.StartKeepingThePane();
    ASSERT_TRUE(RowHas(*session, 6, "Browse Mode")) << session->Dump();
    EXPECT_TRUE(RowHas(*session, 9, "First Name: SMALL")) << session->Dump();
    EXPECT_TRUE(RowHas(*session, 20, "* Tagged *")) << session->Dump();
    session->SendKeys({"C-q"});
    EXPECT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  }
}

// A card added without Ctrl+S, then the terminal closed or the program
// killed: the next start still finds the card.
TEST(BrowserE2e, HangUpAndTerminateStillSaveTheCards) {
  for (const bool hang_up : {true, false}) {
    SCOPED_TRACE(hang_up ? "SIGHUP (terminal closed)" : "SIGTERM");
    ProgramDir dir;
    {
      auto session = dir.Start();
      ASSERT_NO_FATAL_FAILURE(AddFirstCard(*session, "kept", "card"));
      const pid_t pid = dir.Pid();
      ASSERT_GT(pid, 0);
      if (hang_up) {
        session->KillPane();
      } else {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
      }
      EXPECT_TRUE(e2e::WaitFor([&] { return Ended(pid); }, 20s)) << "the program did not end";
    }
    auto session = dir.StartKeepingThePane();
    ASSERT_TRUE(RowHas(*session, 6, "Browse Mode")) << session->Dump();
    EXPECT_TRUE(RowHas(*session, 9, "First Name: KEPT")) << session->Dump();
    session->SendKeys({"C-q"});
    EXPECT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  }
}

// Run by its path from the folder above it, as from a source folder after a
// build, with its folder on no PATH: it starts and keeps its card file
// beside itself.
TEST(BrowserE2e, RunByItsPathFromTheSourceFolderItStarts) {
  testsupport::TempDir source;
  std::filesystem::create_directories(source.path() / "build/bin");
  std::filesystem::copy_file(kProgram, source.path() / "build/bin/rizo3");
  TmuxOptions options;
  options.directory = source.path().string();
  options.env = {"PATH=/usr/bin:/bin"};
  TmuxSession s({"sh", "-c", "build/bin/rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600"},
                options);
  AddFirstCard(s, "ann", "adams");
  s.SendKeys({"C-q"});
  ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();
  EXPECT_TRUE(std::filesystem::exists(source.path() / "build/bin/CARD.DAT"));
  EXPECT_FALSE(std::filesystem::exists(source.path() / "CARD.DAT"));
}

// A click on "Print" in the menu bar opens Print, on a terminal of 80 x 25
// and on a larger one, where the screen stands in the middle.
TEST(BrowserE2e, AClickOnPrintOpensPrint) {
  ProgramDir dir;
  {
    auto session = dir.StartKeepingThePane();
    AddFirstCard(*session, "ann", "adams");
    session->SendKeys({"C-q"});
    ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  }
  for (const auto& [width, height] : {std::pair{80, 25}, {100, 30}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TmuxOptions options;
    options.directory = std::filesystem::path(dir.File("rizo3")).parent_path().string();
    options.width = width;
    options.height = height;
    TmuxSession s({"sh", "-c", "./rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600"}, options);
    const int left = (width - 80) / 2;
    const int top = (height - 25) / 2;
    ASSERT_TRUE(s.WaitForRow(6 + top, "Browse Mode", 10s)) << s.Dump();
    const int col = left + 73;  // the "r" of "Print"
    ASSERT_EQ(s.CellAt(col - 1, 3 + top).glyph + s.CellAt(col, 3 + top).glyph, "Pr") << s.Dump();
    const std::string place = std::to_string(col) + ";" + std::to_string(3 + top);
    s.SendText("\x1b[<0;" + place + "M");
    s.SendText("\x1b[<0;" + place + "m");
    ASSERT_TRUE(s.WaitForText("A) Labels 3 1/2 X 15/16", 10s)) << s.Dump();
    EXPECT_TRUE(s.WaitForText("J) Index Cards  3 X 5", 10s)) << s.Dump();
    EXPECT_EQ(s.Row(5 + top).find("Export"), std::string::npos) << "nothing else ran";
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForRow(6 + top, "Browse Mode", 10s)) << s.Dump();
    s.SendKeys({"C-q"});
    ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();
  }
}

}  // namespace
