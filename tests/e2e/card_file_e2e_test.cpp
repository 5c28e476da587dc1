// The card file's safety in the real program: one program at a time on a
// card file, and neither a kill between saves nor a full disk costs a saved
// card. The program runs from its own copy in a fresh directory under tmux;
// cardtool checks what it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/temp_dir.h"

namespace {

using e2e::TmuxOptions;
using e2e::TmuxSession;
using namespace std::chrono_literals;

class CardDir {
 public:
  CardDir() { std::filesystem::copy_file(RIZO3_PATH, dir_.file("rizo3")); }

  // Runs `before` in the directory's shell, then the program; the pane
  // stays after it ends with "ended with N". Or, `as_shell`, the program
  // takes the shell's place (and pid).
  std::unique_ptr<TmuxSession> Start(const std::string& before = "", bool as_shell = false) {
    TmuxOptions options;
    options.directory = dir_.path().string();
    const std::string run = as_shell ? "exec ./rizo3 2>stderr.txt"
                                     : "./rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600";
    return std::make_unique<TmuxSession>(
        std::vector<std::string>{"sh", "-c", before + "echo $$ > pid; " + run}, options);
  }
  pid_t Pid() const {
    std::ifstream in(dir_.file("pid"));
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }
  // cardtool on this card file.
  e2e::ProcessResult Cardtool(const std::string& command) const {
    return e2e::RunProcess({RIZO3_CARDTOOL, command, dir_.dir()});
  }
  // Every file but the pid file and the shell's notes, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "pid" || name == "stderr.txt" || name == "rizo3") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
};

bool Zombie(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool RowHas(TmuxSession& session, int row, std::string_view text) {
  return session.WaitForRow(row, text, 10s);
}

// From the "Data File is Empty" window: Add, the cards, back to browsing.
void AddCards(TmuxSession& session, const std::vector<std::string>& last_names) {
  ASSERT_TRUE(session.WaitForText("Data File is Empty", 20s)) << session.Dump();
  session.SendKeys({"Enter"});
  ASSERT_TRUE(RowHas(session, 6, "Add Mode")) << session.Dump();
  for (const std::string& last : last_names) {
    session.SendKeys({"Tab"});
    session.SendText(last);
    ASSERT_TRUE(RowHas(session, 10, "Last Name : " + last)) << session.Dump();
    session.SendKeys({"F10"});
    ASSERT_TRUE(session.WaitUntil([&] { return session.Row(10).find(last) == std::string::npos; }, 10s))
        << session.Dump();
  }
  session.SendKeys({"Escape"});
  ASSERT_TRUE(RowHas(session, 6, "Browse Mode")) << session.Dump();
}

TEST(CardFileE2e, ASecondStartOnTheSameCardFileSaysSoAndTouchesNothing) {
  CardDir dir;
  auto first = dir.Start();
  AddCards(*first, {"ADAMS"});
  const std::map<std::string, std::string> before = dir.Files();

  const e2e::ProcessResult second =
      e2e::RunProcess({"sh", "-c", "cd '" + dir.dir().path().string() + "' && exec ./rizo3"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("*** The card file in " + dir.dir().dir() + " is in use ***"),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("only one may change it at a time."), std::string::npos);
  EXPECT_EQ(dir.Files(), before);
  // A cardtool that would change it, or read it, is turned away as well.
  EXPECT_EQ(dir.Cardtool("reindex").status, 1);
  EXPECT_EQ(dir.Cardtool("list").status, 1);
  EXPECT_EQ(dir.Files(), before);

  first->SendKeys({"C-q"});
  ASSERT_TRUE(first->WaitForText("ended with 0", 20s)) << first->Dump();
  const e2e::ProcessResult list = dir.Cardtool("list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.output, "1\tADAMS\t\n");
}

// kill -9 after a save and one more card: the card file is the save's.
TEST(CardFileE2e, AKillBetweenSavesLeavesTheLastSave) {
  CardDir dir;
  {
    auto session = dir.Start("", true);
    AddCards(*session, {"ADAMS", "BAKER"});
    session->SendKeys({"C-s"});
    session->SendKeys({"Escape", "Enter"});  // the menu's Add
    ASSERT_TRUE(RowHas(*session, 6, "Add Mode")) << session->Dump();
    session->SendKeys({"Tab"});
    session->SendText("CLARK");
    session->SendKeys({"F10"});
    ASSERT_TRUE(session->WaitUntil([&] { return session->Row(10).find("CLARK") == std::string::npos; }, 10s));
    const pid_t pid = dir.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return ::kill(pid, 0) != 0 || Zombie(pid); }, 20s));
  }
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find(": 2 cards, each once in every index"), std::string::npos) << verify.output;
  const e2e::ProcessResult list = dir.Cardtool("list");
  EXPECT_EQ(list.output, "1\tADAMS\t\n2\tBAKER\t\n");
}

// No file may grow past 4 KiB (ulimit -f counts 512 bytes in sh; no root needed): Ctrl+S after an
// added card cannot write its journal and ends in the I/O error report;
// started again, the card file is the empty one of its first start.
// A save on a full disk (the journal may not grow past the session's file
// size limit) says why in a window and keeps the change in memory; quitting
// then asks to save again, and No keeps the last save, leaves the reason on
// the terminal and ends with exit code 1.
TEST(CardFileE2e, ASaveOnAFullDiskSaysSoAndKeepsTheLastSave) {
  CardDir dir;
  {
    auto session = dir.Start("trap '' XFSZ; ulimit -f 8; ");
    AddCards(*session, {"ADAMS"});
    session->SendKeys({"C-s"});
    ASSERT_TRUE(session->WaitForText("The cards could not be saved:", 20s)) << session->Dump();
    EXPECT_TRUE(session->WaitForText("A file would pass the size limit of this session (ulimit -f)."))
        << session->Dump();
    EXPECT_TRUE(session->WaitForText("Your changes are kept"));
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitForText("Browse Mode")) << session->Dump();
    EXPECT_TRUE(session->WaitForText("ADAMS"));
    session->SendKeys({"C-q"});
    ASSERT_TRUE(session->WaitForText("Save again?", 20s)) << session->Dump();
    session->SendKeys({"n"});
    ASSERT_TRUE(session->WaitForText("ended with 1", 20s)) << session->Dump();
    EXPECT_TRUE(session->WaitForText("The next start finds the cards as at their last save."))
        << session->Dump();
  }
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find(": 0 cards, each once in every index"), std::string::npos) << verify.output;
  EXPECT_EQ(dir.Files().count("CARD.JNL"), 0u);
}

// A folder other users may write in is refused before any file is made; a
// sticky one of the user's is used, and a start first removes the spill
// files that killed runs left beside the card file.
TEST(CardFileE2e, AFolderOthersMayWriteInIsRefusedLeftSpillFilesGo) {
  CardDir dir;
  const std::string path = dir.dir().path().string();
  std::filesystem::permissions(path, std::filesystem::perms(0777));
  const e2e::ProcessResult refused = e2e::RunProcess({"sh", "-c", "cd '" + path + "' && exec ./rizo3"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("*** The card file in " + dir.dir().dir() + " cannot be used ***"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("Other users may write in the folder"), std::string::npos);
  EXPECT_EQ(dir.Files(), (std::map<std::string, std::string>{}));

  std::filesystem::permissions(path, std::filesystem::perms(01777));
  for (const char* name : {"xxx  123.LRF", "xxx45678.LRF", "notes.LRF"})
    std::ofstream(dir.dir().file(name)) << "x";
  auto session = dir.Start();
  AddCards(*session, {"ADAMS"});
  EXPECT_EQ(dir.Files().count("xxx  123.LRF") + dir.Files().count("xxx45678.LRF"), 0u);
  EXPECT_EQ(dir.Files().count("notes.LRF"), 1u);  // not a name a spill file has
  session->SendKeys({"C-q"});
  ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  EXPECT_EQ(dir.Cardtool("verify").status, 0);
}

}  // namespace

namespace {

// A card file the user may not write (here a read-only mount, or a folder
// without write access when the test does not run as root) is refused at
// start in words, not ended by the first file that fails to open; readers
// still read it.
TEST(CardFileE2e, ACardFileThatCannotBeWrittenIsRefusedAtStart) {
  CardDir dir;
  {
    auto session = dir.Start();
    AddCards(*session, {"ADAMS"});
    session->SendKeys({"C-q"});
    ASSERT_TRUE(session->WaitForText("ended with 0", 20s)) << session->Dump();
  }
  const std::string path = dir.dir().path().string();
  const bool root = ::geteuid() == 0;
  if (root) {
    if (e2e::RunProcess({"mount", "--bind", path, path}).status != 0)
      GTEST_SKIP() << "no read-only mount can be made here";
    if (e2e::RunProcess({"mount", "-o", "remount,bind,ro", path}).status != 0) {
      e2e::RunProcess({"umount", path});
      GTEST_SKIP() << "no read-only mount can be made here";
    }
  } else {
    std::filesystem::permissions(path, std::filesystem::perms(0555));
  }
  const auto before = dir.Files();
  // Named by CARDELLO_DIR: a copy found in a folder it cannot write keeps its
  // card file in the user's data folder instead.
  const e2e::ProcessResult refused =
      e2e::RunProcess({"sh", "-c", "cd '" + path + "' && CARDELLO_DIR=\"$PWD\" exec ./rizo3"});
  const e2e::ProcessResult list = dir.Cardtool("list");
  const auto after = dir.Files();
  if (root)
    e2e::RunProcess({"umount", path});
  else
    std::filesystem::permissions(path, std::filesystem::perms(0755));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("*** The card file in " + dir.dir().dir() + " cannot be used ***"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("It cannot be written here"), std::string::npos);
  EXPECT_EQ(refused.output.find("Catestrophic"), std::string::npos);
  EXPECT_EQ(after, before);
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("ADAMS"), std::string::npos);
}

}  // namespace

namespace {

// cardtool under a file size limit (ulimit -f) is not killed by SIGXFSZ
// halfway through an import: the write fails as on a full disk, the report
// says so, the exit code is 1 and the card file is as before.
TEST(CardFileE2e, CardtoolPastTheFileSizeLimitReportsAndPutsTheCardFileBack) {
  CardDir dir;
  {
    std::ofstream csv(dir.dir().file("big.csv"));
    for (int i = 0; i < 3000; ++i)
      csv << "\"LAST" << i << "\",\"FIRST\",\"COMPANY\",\"ADDRESS ONE\",\"\",\"CITY\",\"ST\",\"12345\","
          << "\"2175550100\",\"\",\"\",\"\",\"\"\r\n";
  }
  const std::string path = dir.dir().path().string();
  const e2e::ProcessResult import = e2e::RunProcess({"sh", "-c",
                                                     "ulimit -f 200; exec '" + std::string(RIZO3_CARDTOOL) +
                                                         "' import '" + path + "/big.csv' '" + path + "'"});
  EXPECT_EQ(import.status, 1) << import.output;
  EXPECT_NE(import.output.find("Catestrophic I/O error --->> 101"), std::string::npos) << import.output;
  const e2e::ProcessResult verify = dir.Cardtool("verify");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find(": 0 cards, each once in every index"), std::string::npos) << verify.output;
}

}  // namespace
