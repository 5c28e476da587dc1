// The resident pop-up over a real shell: "rizo3 /L" keeps the terminal with
// /bin/sh under it, the hot key pops the card browser up over the shell's
// screen, leaving it draws the shell's screen back, and "rizo3 /U" in the
// shell unloads it. The program runs from its own copy in a fresh directory
// under tmux; cardtool checks what it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/temp_dir.h"

namespace {

using e2e::TmuxOptions;
using e2e::TmuxSession;
using namespace std::chrono_literals;

constexpr std::string_view kAltTab = "\x1b\t";
constexpr std::string_view kPrompt = "$ ";
// The prompt as a row of the pane (which drops trailing blanks).
constexpr std::string_view kPromptRow = "$";

class HostDir {
 public:
  HostDir() {
    std::filesystem::copy_file(RIZO3_PATH, dir_.file("rizo3"));
    std::filesystem::create_directory(RuntimeDir());
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
  }

  // The host started from a plain shell in the directory, on /bin/sh with a
  // fixed prompt and no start-up file, its socket's directory in a runtime
  // directory of the test's; when it ends the pane says "host ended with N"
  // and stays.
  std::unique_ptr<TmuxSession> StartHost(const std::string& options = "/L", int width = 80, int height = 25,
                                         std::vector<std::string> env = {}) {
    TmuxOptions tmux;
    tmux.env = std::move(env);
    tmux.directory = dir_.path().string();
    tmux.width = width;
    tmux.height = height;
    const std::string dir = dir_.path().string();
    const std::string run = "unset ENV; export HOME='" + dir + "' SHELL=/bin/sh PS1='" +
                            std::string(kPrompt) + "' PATH='" + dir + "':\"$PATH\" XDG_RUNTIME_DIR='" +
                            RuntimeDir() + "'; clear; rizo3 " + options +
                            " 2>stderr.txt; echo \"host ended with $?\"; exec sleep 600";
    return std::make_unique<TmuxSession>(std::vector<std::string>{"/bin/sh", "-c", run}, tmux);
  }
  std::string RuntimeDir() const { return dir_.file("run"); }
  // The socket directories of hosts in the runtime directory.
  std::vector<std::string> HostDirs() const {
    std::vector<std::string> dirs;
    for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir())) dirs.push_back(entry.path());
    return dirs;
  }
  e2e::ProcessResult Cardtool(const std::string& command) const {
    return e2e::RunProcess({RIZO3_CARDTOOL, command, dir_.dir()});
  }
  std::string File(const std::string& name) const { return dir_.file(name); }

 private:
  testsupport::TempDir dir_;
};

// The pane's last row that holds text.
std::string LastRow(TmuxSession& s) {
  const std::vector<std::string> rows = s.Rows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (!it->empty()) return *it;
  }
  return {};
}

// Types a command into the shell and waits until its output line shows
// and the shell prompts again.
::testing::AssertionResult RunInShell(TmuxSession& s, const std::string& command, const std::string& output) {
  s.SendText(command);
  s.SendKeys({"Enter"});
  const bool shown = s.WaitUntil([&] {
    const std::vector<std::string> rows = s.Rows();
    bool seen = false;
    for (const std::string& row : rows) seen = seen || row == output;
    return seen && LastRow(s) == kPromptRow;
  });
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << output << "\" after " << command << "\n" << s.Dump();
}

// Clears the pane with `clear` and waits until it shows the prompt alone
// on its first row: only then is the shell reading keys again (keys typed
// while clear runs are echoed by the terminal and then wiped).
::testing::AssertionResult ClearShell(TmuxSession& s) {
  s.SendText("clear");
  s.SendKeys({"Enter"});
  const bool cleared = s.WaitUntil([&] {
    const std::vector<std::string> rows = s.Rows();
    if (rows.empty() || rows.front() != kPromptRow) return false;
    return std::all_of(rows.begin() + 1, rows.end(), [](const std::string& row) { return row.empty(); });
  });
  if (cleared) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the pane was not cleared\n" << s.Dump();
}

struct Screen {
  std::vector<std::string> rows;
  std::string cursor;
  bool operator==(const Screen&) const = default;
};

Screen ScreenOf(TmuxSession& s) { return {s.Rows(), s.Query("#{cursor_x},#{cursor_y}")}; }

// The hot key, and the browser up (Browse Mode, or the empty card file's
// window).
::testing::AssertionResult PopUp(TmuxSession& s, std::string_view shown) {
  s.SendText(kAltTab);
  if (s.WaitForText(shown)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no pop-up showing \"" << shown << "\"\n" << s.Dump();
}

// Ctrl+Q, and the shell's screen as it stood before the pop-up.
::testing::AssertionResult PopDown(TmuxSession& s, const Screen& before) {
  s.SendKeys({"C-q"});
  if (s.WaitUntil([&] { return ScreenOf(s) == before; })) return ::testing::AssertionSuccess();
  std::string was;
  for (const std::string& row : before.rows) was += row + "\n";
  return ::testing::AssertionFailure() << "the shell's screen is not back; it was:\n"
                                       << was << "cursor " << before.cursor << "\nnow:\n"
                                       << s.Dump() << "cursor " << s.Query("#{cursor_x},#{cursor_y}");
}

// The hot key over an empty card file, one card added (last name ZEBRA)
// and Ctrl+Q: the shell's screen as it was before.
::testing::AssertionResult AddFirstCard(TmuxSession& s, const Screen& before) {
  if (auto up = PopUp(s, "Data File is Empty"); !up) return up;
  s.SendKeys({"Enter"});
  if (!s.WaitForRow(6, "Add Mode")) return ::testing::AssertionFailure() << "no Add Mode\n" << s.Dump();
  s.SendKeys({"Tab"});
  s.SendText("ZEBRA");
  if (!s.WaitForRow(10, "Last Name : ZEBRA")) return ::testing::AssertionFailure() << s.Dump();
  s.SendKeys({"F10"});
  if (!s.WaitUntil([&] { return s.Row(10).find("ZEBRA") == std::string::npos; })) {
    return ::testing::AssertionFailure() << "not saved\n" << s.Dump();
  }
  s.SendKeys({"Escape"});
  if (!s.WaitForRow(6, "Browse Mode") || !s.WaitForRow(10, "ZEBRA")) {
    return ::testing::AssertionFailure() << "no card shown\n" << s.Dump();
  }
  return PopDown(s, before);
}

TEST(PopupE2e, AddACardInAPopUpFindItAgainUnloadAndEndWithTheShellsStatus) {
  HostDir dir;
  auto s = dir.StartHost();
  ASSERT_TRUE(s->WaitForText("Cardello is now going resident... press <Alt><Tab> to activate")) << s->Dump();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  ASSERT_TRUE(RunInShell(*s, "echo shell $((6 * 7))", "shell 42"));

  // While the copy is resident it holds the card file: a normal start and a
  // second install in the shell are turned away.
  ASSERT_TRUE(RunInShell(*s, "rizo3; echo \"normal ended with $?\"", "normal ended with 1"));
  EXPECT_TRUE(s->WaitForText("is in use ***")) << s->Dump();
  ASSERT_TRUE(RunInShell(*s, "rizo3 /L; echo \"second ended with $?\"", "second ended with 0"));
  EXPECT_TRUE(s->WaitForText("Cardello v3.0 is already installed")) << s->Dump();
  // So is one on another card file: its hot key would never reach it.
  ASSERT_TRUE(RunInShell(*s, "clear; mkdir other; CARDELLO_DIR=other rizo3 /L; echo \"other ended with $?\"",
                         "other ended with 0"));
  EXPECT_TRUE(s->WaitForText("Cardello v3.0 is already installed")) << s->Dump();
  EXPECT_EQ(dir.HostDirs().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("other")));
  ASSERT_TRUE(RunInShell(*s, "clear; echo before pop-up", "before pop-up"));

  // The first pop-up: an empty card file; one card added.
  Screen before = ScreenOf(*s);
  ASSERT_TRUE(AddFirstCard(*s, before));
  // Nothing typed in the pop-up reached the shell: its line is empty.
  ASSERT_TRUE(RunInShell(*s, "echo after pop-up", "after pop-up"));
  EXPECT_NE(s->Dump().find("$ echo after pop-up\n"), std::string::npos) << s->Dump();

  // Again: the card is there.
  before = ScreenOf(*s);
  ASSERT_TRUE(PopUp(*s, "Browse Mode"));
  EXPECT_TRUE(s->WaitForRow(10, "ZEBRA")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));

  // /U from the shell, with its messages.
  ASSERT_TRUE(RunInShell(*s, "rizo3 /U; echo \"unload ended with $?\"", "unload ended with 0"));
  EXPECT_TRUE(s->WaitForText("Attempting to unload Cardello")) << s->Dump();
  EXPECT_TRUE(s->WaitForText("Cardello Successfully Unloaded")) << s->Dump();
  // The hot key is the shell's now: it gets the bytes (Ctrl+U drops them
  // from its line) and no browser comes.
  ASSERT_TRUE(ClearShell(*s));
  s->SendText(kAltTab);
  s->SendKeys({"C-u"});
  ASSERT_TRUE(RunInShell(*s, "echo still the shell", "still the shell"));
  EXPECT_EQ(s->Dump().find("Browse Mode"), std::string::npos) << s->Dump();
  // The card file is free again.
  ASSERT_TRUE(RunInShell(*s, "rizo3 /U; echo \"again ended with $?\"", "again ended with 0"));
  EXPECT_TRUE(s->WaitForText("is not currently resident, can't unload")) << s->Dump();

  s->SendText("exit 3");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 3")) << s->Dump();
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find(": 1 cards, each once in every index"), std::string::npos) << verify.output;
  EXPECT_EQ(dir.Cardtool("list").output, "1\tZEBRA\t\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("CDLSWAP1.$$$")));
}

// A full-screen program in the shell keeps its screen through a pop-up, and
// goes on taking keys after it.
TEST(PopupE2e, AFullScreenProgramsScreenIsIntactAfterAPopUp) {
  HostDir dir;
  {
    std::ofstream text(dir.File("lines.txt"));
    for (int i = 1; i <= 200; ++i) text << "line " << i << " of the text\n";
  }
  auto s = dir.StartHost("/H 0839");  // Alt+Space
  ASSERT_TRUE(s->WaitForText("Cardello is now going resident... press <Alt><Space> to activate"))
      << s->Dump();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  s->SendText("LESS= less lines.txt");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForRow(1, "line 1 of the text")) << s->Dump();
  s->SendKeys({"Space"});
  ASSERT_TRUE(s->WaitForRow(1, "line 25 of the text")) << s->Dump();
  ASSERT_EQ(s->Query("#{alternate_on}"), "1");
  const Screen before = ScreenOf(*s);

  s->SendText("\x1b ");
  ASSERT_TRUE(s->WaitForText("Data File is Empty")) << s->Dump();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForRow(6, "Add Mode")) << s->Dump();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForRow(6, "Browse Mode")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));
  EXPECT_EQ(s->Query("#{alternate_on}"), "1");

  s->SendKeys({"Space"});
  ASSERT_TRUE(s->WaitForRow(1, "line 49 of the text")) << s->Dump();
  s->SendKeys({"q"});
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  EXPECT_EQ(s->Query("#{alternate_on}"), "0");
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
}

// The install messages are part of the shell's screen: a pop-up puts them
// back where they stood, with the shell's lines below them.
TEST(PopupE2e, TheInstallMessagesStayOnTheScreenThroughAPopUp) {
  HostDir dir;
  auto s = dir.StartHost();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  ASSERT_TRUE(RunInShell(*s, "echo in the shell", "in the shell"));
  const Screen before = ScreenOf(*s);
  ASSERT_NE(s->Dump().find("Cardello is now going resident... press <Alt><Tab> to activate"),
            std::string::npos)
      << s->Dump();
  ASSERT_TRUE(PopUp(*s, "Data File is Empty"));
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForText("Browse Mode")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));
}

// A resize reaches the shell; a terminal too small for the browser shows the
// size message only while popped up.
TEST(PopupE2e, AResizeReachesTheShellAndASmallTerminalSaysSoOnlyInAPopUp) {
  HostDir dir;
  auto s = dir.StartHost();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  ASSERT_TRUE(RunInShell(*s, "stty size", "25 80"));
  s->Resize(70, 20);
  ASSERT_TRUE(RunInShell(*s, "clear; stty size", "20 70"));
  EXPECT_EQ(s->Dump().find("Please enlarge it"), std::string::npos) << s->Dump();

  const Screen before = ScreenOf(*s);
  s->SendText(kAltTab);
  ASSERT_TRUE(s->WaitForText("Please enlarge it")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));
  ASSERT_TRUE(RunInShell(*s, "echo back", "back"));

  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
}

// A host killed with kill -9 cleans nothing up: its socket's directory and
// its swap file stay. The next host's start removes both, being sure first
// that no live copy holds them.
TEST(PopupE2e, AfterAKilledHostTheNextStartRemovesWhatItLeft) {
  HostDir dir;
  {
    auto s = dir.StartHost("/D");
    ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
    ASSERT_TRUE(AddFirstCard(*s, ScreenOf(*s)));
    ASSERT_TRUE(std::filesystem::exists(dir.File("CDLSWAP1.$$$")));
    const std::vector<std::string> left = dir.HostDirs();
    ASSERT_EQ(left.size(), 1u);
    std::ifstream pid_file(left[0] + "/pid");
    pid_t pid = 0;
    ASSERT_TRUE(pid_file >> pid);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(s->WaitForText("host ended with 137")) << s->Dump();
    EXPECT_EQ(dir.HostDirs(), left);
    EXPECT_TRUE(std::filesystem::exists(dir.File("CDLSWAP1.$$$")));
  }
  auto s = dir.StartHost("/L");
  ASSERT_TRUE(s->WaitForText("Using EMS memory for swap")) << s->Dump();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  EXPECT_EQ(dir.HostDirs().size(), 1u);  // the new host's own
  EXPECT_FALSE(std::filesystem::exists(dir.File("CDLSWAP1.$$$")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("CDLSWAP2.$$$")));
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
  EXPECT_TRUE(dir.HostDirs().empty());
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(dir.Cardtool("list").output, "1\tZEBRA\t\n");
}

// With its swap file gone the copy cannot pop up: the hot key rings the
// terminal's bell instead, and the shell goes on.
TEST(PopupE2e, AHotKeyThatCannotPopUpRingsTheTerminalsBell) {
  HostDir dir;
  auto s = dir.StartHost("/D");
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  ASSERT_TRUE(AddFirstCard(*s, ScreenOf(*s)));
  ASSERT_TRUE(RunInShell(*s, "clear; rm 'CDLSWAP1.$$$'", ""));
  const std::string output = dir.File("output.bin");
  s->RecordOutput(output);
  const Screen before = ScreenOf(*s);
  s->SendText(kAltTab);
  EXPECT_TRUE(s->WaitUntil([&] {
    std::ifstream in(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find('\a') != std::string::npos;
  })) << s->Dump();
  EXPECT_EQ(ScreenOf(*s), before);
  ASSERT_TRUE(RunInShell(*s, "echo still the shell", "still the shell"));
  EXPECT_NE(s->Dump().find("$ echo still the shell\n"), std::string::npos) << s->Dump();
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(dir.Cardtool("list").output, "1\tZEBRA\t\n");
}

// A line written up to the right margin leaves a wrap pending: the next
// character goes to the next line. A pop-up in between keeps it so.
TEST(PopupE2e, AWrapPendingAtTheRightMarginIsKeptThroughAPopUp) {
  HostDir dir;
  auto s = dir.StartHost();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  const std::string full = std::string(79, '-') + "W";
  s->SendText("clear; printf '%79s' '' | tr ' ' -; printf W; read answer; echo \"got $answer\"");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForRow(1, full)) << s->Dump();
  const Screen before = ScreenOf(*s);
  ASSERT_TRUE(PopUp(*s, "Data File is Empty"));
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForText("Browse Mode")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));
  s->SendText("y");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("got y")) << s->Dump();
  EXPECT_EQ(s->Row(1), full) << s->Dump();
  EXPECT_EQ(s->Row(2), "y") << s->Dump();
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
}

// Everything typed with the hot key belongs to the pop-up, in order, and the
// hot key pressed again while popped up is swallowed: the shell gets none of
// it, and the browser does not see the hot key as Esc and Tab.
TEST(PopupE2e, TheKeysAfterTheHotKeyAreThePopUpsAndTheHotKeyIsSwallowedThere) {
  HostDir dir;
  auto s = dir.StartHost();
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  const Screen before = ScreenOf(*s);
  // One burst: the hot key, then "a" (Add from the empty file's menu) and
  // "bc" into the first name.
  s->SendText(std::string(kAltTab) + "abc");
  ASSERT_TRUE(s->WaitForRow(9, "First Name: BC")) << s->Dump();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForRow(6, "Browse Mode")) << s->Dump();
  // Esc and Tab would open the menu bar, where Ctrl+Q does not quit.
  s->SendText(kAltTab);
  ASSERT_TRUE(PopDown(*s, before));
  ASSERT_TRUE(RunInShell(*s, "echo after", "after"));
  EXPECT_NE(s->Dump().find("$ echo after\n"), std::string::npos) << s->Dump();
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
}

// In a terminal too small for the browser (80 x 24 is the usual default)
// the pop-up shows the size message, and Ctrl+Q or Ctrl+C there only pop it
// down: the copy stays resident and its hot key stays its own.
TEST(PopupE2e, QuittingTheSizeMessageOfAPopUpKeepsTheCopyResident) {
  HostDir dir;
  auto s = dir.StartHost("/L", 80, 24);
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  for (const char* quit : {"C-q", "C-c"}) {
    SCOPED_TRACE(quit);
    ASSERT_TRUE(ClearShell(*s));
    const Screen before = ScreenOf(*s);
    ASSERT_TRUE(PopUp(*s, "needs a terminal of at least 80 x 25"));
    s->SendKeys({quit});
    ASSERT_TRUE(s->WaitUntil([&] { return ScreenOf(*s) == before; })) << s->Dump();
  }
  ASSERT_TRUE(RunInShell(*s, "rizo3 /U; echo \"unload ended with $?\"", "unload ended with 0"));
  EXPECT_TRUE(s->WaitForText("Cardello Successfully Unloaded")) << s->Dump();
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
}

// A file system of 256 KB mounted for one test (root only), let go of at
// the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    std::filesystem::create_directory(dir_);
    mounted_ =
        ::geteuid() == 0 && ::mount("rizo3-test", dir_.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Takes what room is left.
  void Fill() const {
    std::ofstream filler(dir_ + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// A full disk while cards are added in a pop-up: the I/O error report stays
// until a key is pressed after it, though keys were typed ahead, and the
// copy then ends as the report says; of all that was typed for the pop-up,
// nothing reaches the shell.
TEST(PopupE2e, TheIoErrorReportOfAPopUpWaitsForAKeyAndTheShellGetsNoneOfThem) {
  HostDir dir;
  const std::string cards = dir.File("cards");
  const SmallDisk disk(cards);
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  auto s = dir.StartHost("/L", 80, 25, {"CARDELLO_DIR=" + cards});
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  // The first pop-up makes the card file.
  Screen before = ScreenOf(*s);
  ASSERT_TRUE(PopUp(*s, "Data File is Empty"));
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForRow(6, "Browse Mode")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));
  disk.Fill();

  // Add from the menu, then at one go a card, F10, Ctrl+S (the writes fail)
  // and the next card.
  before = ScreenOf(*s);
  ASSERT_TRUE(PopUp(*s, "Data File is Empty"));
  s->SendText("a");
  ASSERT_TRUE(s->WaitForRow(6, "Add Mode")) << s->Dump();
  s->SendKeys({"DFULLFIRSTNAME1", "Tab", "DFULLLASTNAME1", "F10", "C-s", "DFULLFIRSTNAME2", "Tab",
               "DFULLLASTNAME2~"});
  ASSERT_TRUE(s->WaitForText("Press any key to continue")) << s->Dump();
  EXPECT_TRUE(s->WaitForText("Catestrophic I/O error --->> 101")) << s->Dump();
  // It stays: nothing typed before it answers it.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(s->WaitForText("Press any key to continue", 0ms)) << s->Dump();

  // A key answers it, and the program ends as it says: the copy is gone.
  // What is typed with that key is still the pop-up's, not the shell's.
  s->SendText("xLEAKED");
  ASSERT_TRUE(s->WaitForText("Cardello ended in its pop-up and is no longer resident")) << s->Dump();
  std::this_thread::sleep_for(1s);  // the pause that ends typing meant for it
  ASSERT_TRUE(RunInShell(*s, "echo after", "after"));
  EXPECT_EQ(s->Dump().find("LEAKED"), std::string::npos) << s->Dump();
  EXPECT_EQ(s->Dump().find("DFULL"), std::string::npos) << s->Dump();
  ASSERT_TRUE(RunInShell(*s, "rizo3 /U; echo \"unload ended with $?\"", "unload ended with 0"));
  EXPECT_TRUE(s->WaitForText("is not currently resident, can't unload")) << s->Dump();
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
  std::filesystem::remove(cards + "/filler");
  const e2e::ProcessResult verify = e2e::RunProcess({RIZO3_CARDTOOL, "verify", cards + "/"});
  EXPECT_EQ(verify.status, 0) << verify.output;
}

// On a terminal larger than 80 x 25 the pop-up stands in its middle, as the
// program does in a normal run (the terminal host draws both, the margin in
// the desktop's blue), and the shell's screen comes back whole.
TEST(PopupE2e, OnALargerTerminalThePopUpStandsInTheMiddle) {
  HostDir dir;
  auto s = dir.StartHost("/L", 120, 40);
  ASSERT_TRUE(s->WaitUntil([&] { return LastRow(*s) == kPromptRow; })) << s->Dump();
  ASSERT_TRUE(RunInShell(*s, "clear; echo " + std::string(110, 'x'), std::string(110, 'x')));
  const Screen before = ScreenOf(*s);
  ASSERT_TRUE(PopUp(*s, "Data File is Empty"));
  // 20 columns and 7 rows of margin before the screen: the menu bar's box
  // from column 21 to 100 on row 9, the last row's text on row 32; nothing
  // of the shell's screen shows.
  ASSERT_TRUE(s->WaitUntil([&] { return s->CellAt(21, 9).glyph == "\u2554"; })) << s->Dump();
  EXPECT_EQ(s->CellAt(100, 9).glyph, "\u2557") << s->Dump();
  EXPECT_EQ(s->CellAt(43, 32).glyph, "C") << s->Dump();  // "Cardello v3.0 by  Velmore Software"
  EXPECT_EQ(s->Dump().find("xxx"), std::string::npos) << s->Dump();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForText("Browse Mode")) << s->Dump();
  ASSERT_TRUE(PopDown(*s, before));
  s->SendText("exit");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("host ended with 0")) << s->Dump();
}

}  // namespace
