#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/normal_mode.h"
#include "app/program_state.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/headless_host.h"
#include "platform/sound.h"
#include "support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using resident::Resident;
using resident::ResidentSettings;

const std::string kBanner =
    "                    Cardello v3.0\n"
    "                     by Velmore Software\n";

const std::string kUsage =
    "\n"
    "Usage: RIZO3 /[Options]\n"
    "\n"
    "Options are:\n"
    "  No parameters = Cardello normal mode\n"
    "               (not memory resident)\n"
    "  /1           load resident and use single swap file\n"
    "  /D           load resident and force disk swapping\n"
    "  /H hex code  load resident and change default hotkey\n"
    "  /L           load resident and use EMS for swapping if present\n"
    "  /M           load resident and disable swap message\n"
    "  /U           unload Cardello\n"
    "  /X           load resident and use XMS for swapping if present\n"
    "  /?           show these command line options\n"
    "\n"
    "Example: rizo3 /l /m  (loads TSR and disables swap message)\n"
    "\n";

const std::string kNotFound =
    "*** Can't find the program files ***\n"
    "Run rizo3 by its path (such as ./rizo3), put its folder on PATH, or set CARDELLO_DIR.\n";

const std::string kNotResident =
    "Please stand by ....\n"
    "Attempting to unload Cardello\n"
    "\n"
    "Cardello is not currently resident, can't unload\n"
    "\n";

const std::vector<platform::BeepRecord> kOneErrorBeep = {{800, 150}, {600, 100}};

void MakeProgramFile(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "rizo3") << "#!/bin/sh\n";
}

std::string DirText(const fs::path& dir) { return fs::canonical(dir).string() + "/"; }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }

  // Settings as the main procedure has them when it reads the options.
  static ResidentSettings AtOptions() {
    ResidentSettings settings;
    settings.UseXms = true;
    return settings;
  }

  // Runs ParseOptions, which must end the program; returns the exit code.
  int ParseUntilEnd(const std::vector<std::string>& params) {
    ResidentSettings settings = AtOptions();
    try {
      ParseOptions(params, settings, text_);
    } catch (const platform::ProgramEnd& end) {
      return end.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  platform::ScopedHeadlessHost host_;
  std::ostringstream out_;
  StartupText text_{out_, false};
};

TEST_F(StartupTest, NoParametersRunTheNormalMode) {
  ResidentSettings settings = AtOptions();
  settings.GoResident = true;
  EXPECT_EQ(ParseOptions({}, settings, text_), StartMode::Normal);
  EXPECT_FALSE(settings.GoResident);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(StartupTest, ValidOptionsSetTheResidentSettingsInOrder) {
  const auto with = [](auto change) {
    ResidentSettings s = AtOptions();
    s.GoResident = true;
    change(s);
    return s;
  };
  const struct {
    std::vector<std::string> params;
    ResidentSettings expected;
  } cases[] = {
      {{"/L"}, with([](ResidentSettings&) {})},
      {{"-l"}, with([](ResidentSettings&) {})},
      {{"/1"}, with([](ResidentSettings& s) { s.SingleSwapFile = true; })},
      {{"/m"}, with([](ResidentSettings& s) { s.SwapMessage = false; })},
      {{"-x"}, with([](ResidentSettings& s) { s.PreferEms = false; })},
      {{"/D"}, with([](ResidentSettings& s) {
         s.UseEms = false;
         s.UseXms = false;
         s.ForceDisk = true;
       })},
      {{"/D", "/X"}, with([](ResidentSettings& s) {
         s.UseEms = false;
         s.ForceDisk = true;
         s.PreferEms = false;
       })},
      {{"/H", "1a"}, with([](ResidentSettings& s) { s.HotKey = 0x001A; })},
      {{"-h", "$1A"}, with([](ResidentSettings& s) { s.HotKey = 0x001A; })},
      {{"/H", "ffff", "/M"}, with([](ResidentSettings& s) {
         s.HotKey = 0xFFFF;
         s.SwapMessage = false;
       })},
      {{"/H", "$000000F0F"}, with([](ResidentSettings& s) { s.HotKey = 0x0F0F; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.front() + (c.params.size() > 1 ? " " + c.params[1] : ""));
    ResidentSettings settings = AtOptions();
    EXPECT_EQ(ParseOptions(c.params, settings, text_), StartMode::Resident);
    EXPECT_EQ(settings, c.expected);
  }
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(platform::BeepLog().empty());
}

TEST_F(StartupTest, OptionsThatEndTheProgram) {
  const struct {
    std::vector<std::string> params;
    std::string output;
    bool beep;
  } cases[] = {
      {{"/?"}, kUsage, false},
      {{"-?", "/Q"}, kUsage, false},
      {{"/l", "/?"}, kUsage, false},
      {{"/LM"}, "/LM is an invalid option\n" + kUsage, true},
      {{"L"}, "L is an invalid option\n" + kUsage, true},
      {{"+L"}, "+L is an invalid option\n" + kUsage, true},
      {{"/q", "/?"}, "/Q is an invalid option\n" + kUsage, true},
      {{"/H"}, "/H is an invalid option\n" + kUsage, true},
      {{"/l", "-h"}, "-H is an invalid option\n" + kUsage, true},
      {{"/H", "xyz"}, "$XYZ is an invalid option\n" + kUsage, true},
      {{"/H", "$"}, "$ is an invalid option\n" + kUsage, true},
      {{"/H", ""}, "$ is an invalid option\n" + kUsage, true},
      {{"/H", "10000"}, "$10000 is an invalid option\n" + kUsage, true},
      {{"/H", "-1"}, "$-1 is an invalid option\n" + kUsage, true},
      {{"/U", "/Q"}, kNotResident, true},
      {{"/L", "-u", "/?"}, kNotResident, true},
      {{std::string(200, 'a')}, std::string(127, 'A') + " is an invalid option\n" + kUsage, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.front().substr(0, 10));
    out_.str("");
    platform::ClearBeepLog();
    EXPECT_EQ(ParseUntilEnd(c.params), 0);
    EXPECT_EQ(out_.str(), c.output);
    EXPECT_EQ(platform::BeepLog(), c.beep ? kOneErrorBeep : std::vector<platform::BeepRecord>{});
  }
}

TEST_F(StartupTest, OnATerminalTextIsBoldAndTheBeepRingsTheBell) {
  std::ostringstream terminal_out;
  StartupText terminal(terminal_out, true);
  WriteBanner(terminal);
  EXPECT_EQ(terminal_out.str(), "\x1b[1m" + kBanner + "\x1b[0m");

  terminal_out.str("");
  ResidentSettings settings = AtOptions();
  EXPECT_THROW(ParseOptions({"/Z"}, settings, terminal), platform::ProgramEnd);
  EXPECT_EQ(terminal_out.str(), "\a/Z is an invalid option\n\x1b[1m" + kUsage + "\x1b[0m");

  WriteBanner(text_);
  EXPECT_EQ(out_.str(), kBanner);
}

TEST(PathVariable, NameMatchesInAnyCase) {
  EXPECT_EQ(PathVariable({"HOME=/root", "Path=/a:/b", "PATH=/c"}), "/a:/b");
  EXPECT_EQ(PathVariable({"PATH", "PATHS=/x", "MYPATH=/y"}), "");
  EXPECT_EQ(PathVariable({"path=/p=q"}), "/p=q");
}

TEST(FindProgramDir, SearchOrderAndMatches) {
  testsupport::TempDir tmp;
  const fs::path& root = tmp.path();
  MakeProgramFile(root / "prog");
  MakeProgramFile(root / "other");
  MakeProgramFile(root / "here");
  fs::create_directories(root / "dironly" / "rizo3");  // a directory is no match
  fs::create_directories(root / "work");
  fs::create_directories(root / "linked");
  fs::create_symlink(root / "prog" / "rizo3", root / "linked" / "cardello");
  const std::string prog = DirText(root / "prog");
  const std::string r = root.string();

  const struct {
    std::string name;
    std::string invoked_as;
    std::string path;
    fs::path cwd;
    std::optional<std::string> dir;
  } cases[] = {
      {"absolute entry", "rizo3", r + "/dironly:" + r + "/prog", root / "work", prog},
      {"entry with slash", "rizo3", r + "/prog/:" + r + "/other", root / "work", prog},
      {"relative entry", "rizo3", "/nonexistent::../prog", root / "work", prog},
      {"dot entries resolved", "rizo3", r + "/work/./../prog/.", root / "work", prog},
      {"a bare name is not looked for in the current directory", "rizo3", r + "/prog", root / "here", prog},
      {"an empty entry is the current directory", "rizo3", ":" + r + "/prog", root / "here",
       DirText(root / "here")},
      {"a link's own name along PATH", "cardello", r + "/prog:" + r + "/linked", root / "work",
       DirText(root / "linked")},
      {"not on the path", "rizo3", "/nonexistent:" + r + "/dironly", root / "work", std::nullopt},
      {"no path", "rizo3", "", root / "work", std::nullopt},
      {"unknown current directory", "rizo3", "prog", fs::path(), std::nullopt},
      {"by its path", r + "/other/rizo3", r + "/prog", root / "work", DirText(root / "other")},
      {"by a relative path", "../here/rizo3", r + "/prog", root / "work", DirText(root / "here")},
      {"by ./rizo3", "./rizo3", r + "/prog", root / "here", DirText(root / "here")},
      {"by a link: the link's folder", r + "/linked/cardello", "", root / "work", DirText(root / "linked")},
      {"by a path that names no file", r + "/work/rizo3", r + "/prog", root / "work", std::nullopt},
      {"by a path that names a directory", r + "/dironly/rizo3", r + "/prog", root / "work", std::nullopt},
      {"not known how: the current directory first", "", r + "/prog", root / "here", DirText(root / "here")},
      {"not known how: then PATH", "", r + "/prog", root / "work", prog},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindProgramDir(c.invoked_as, c.path, c.cwd), c.dir);
  }
}

TEST(FindProgramDir, LinkedFileIsNotFollowed) {
  testsupport::TempDir tmp;
  MakeProgramFile(tmp.path() / "real");
  fs::create_directories(tmp.path() / "bin");
  fs::create_symlink(tmp.path() / "real" / "rizo3", tmp.path() / "bin" / "rizo3");
  EXPECT_EQ(FindProgramDir("rizo3", (tmp.path() / "bin").string(), "/"), DirText(tmp.path() / "bin"));
}

TEST_F(StartupTest, HelpAndVersionAnswerBeforeAnythingElse) {
  const struct {
    std::vector<std::string> params;
    std::string starts;
  } cases[] = {
      {{"--help"}, kUsage + "Linux options:\n  --help       show this text\n"},
      {{"/L", "--help"}, kUsage + "Linux options:\n"},
      {{"--version"}, "rizo3 (Cardello) 3.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.back());
    std::ostringstream out;
    // Answered without the program files and without a banner.
    StartupIo io{c.params, {"PATH=/nonexistent"}, "/nonexistent", &out, false};
    EXPECT_EQ(RunProgram(io), 0);
    EXPECT_EQ(out.str().rfind(c.starts, 0), 0u) << out.str();
    EXPECT_FALSE(Resident().GoResident);
  }
  // "--HELP" is no Linux option but an invalid DOS one.
  EXPECT_EQ(InfoOptionOf({"--HELP", "-help"}), std::nullopt);
}

TEST_F(StartupTest, MainProcedureWithoutTheProgramFiles) {
  testsupport::TempDir tmp;
  std::ostringstream err;
  StartupIo io{{"/?"}, {"PATH=/nonexistent"}, tmp.path(), &out_, false};
  io.err = &err;
  io.invoked_as = "rizo3";
  EXPECT_EQ(RunProgram(io), 1);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(err.str(), kNotFound);
  EXPECT_EQ(platform::BeepLog().size(), 6u);  // three error beeps
  EXPECT_EQ(cardfile::FileName(cardfile::FileId::CardDat), "CARD.DAT");
}

TEST_F(StartupTest, MainProcedureFillsTheFileNamesFromALongProgramDir) {
  testsupport::TempDir tmp;
  const fs::path deep = tmp.path() / std::string(100, 'p') / std::string(100, 'q');
  MakeProgramFile(deep);
  const std::string dir = DirText(deep);
  ASSERT_GT(dir.size(), 200u);
  StartupIo io{{}, {"PATH=" + deep.string()}, tmp.path(), &out_, false};
  bool ran_normal_mode = false;
  SetNormalModeRunner([&] { ran_normal_mode = true; });
  EXPECT_EQ(RunProgram(io), 0);
  SetNormalModeRunner({});
  EXPECT_TRUE(ran_normal_mode);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_EQ(cardfile::ProgramFiles().ProgramDir(), dir);
  EXPECT_EQ(cardfile::FileName(cardfile::FileId::CardDat), dir + "CARD.DAT");
  EXPECT_EQ(cardfile::FileName(cardfile::FileId::Swap2), dir + "CDLSWAP2.$$$");
  EXPECT_FALSE(Resident().GoResident);
  EXPECT_TRUE(Resident().UseXms);
  EXPECT_FALSE(Resident().ForceDisk);
}

TEST_F(StartupTest, MainProcedureTakesTheResidentPathAfterTheOptions) {
  testsupport::TempDir tmp;
  MakeProgramFile(tmp.path());
  StartupIo io{{"/d", "/m"}, {}, tmp.path(), &out_, false};
  // Its output is no terminal, so there is nothing to stay resident in.
  EXPECT_EQ(RunProgram(io), 1);
  EXPECT_EQ(out_.str(), kBanner +
                            "Memory swap disabled, Swapping to Disk\n"
                            "Cardello is now going resident... press <Alt><Tab> to activate\n"
                            "\n");
  EXPECT_FALSE(fs::exists(tmp.path() / "CDLSWAP1.$$$"));
  EXPECT_TRUE(Resident().GoResident);
  EXPECT_TRUE(Resident().ForceDisk);
  EXPECT_FALSE(Resident().UseXms);
  EXPECT_FALSE(Resident().SwapMessage);
}

}  // namespace
}  // namespace app
