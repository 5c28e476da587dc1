// Where the start-up puts the card file: beside a program in a directory it
// can write, in the user's data directory otherwise, in CARDELLO_DIR when
// that is set.
#include "app/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/normal_mode.h"
#include "app/startup.h"
#include "cardfile/file_names.h"
#include "platform/headless_host.h"
#include "resident/resident_settings.h"
#include "storage/engine.h"
#include "support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// canonical resolves links and throws when the directory does not exist, so a test that expects
// DirText of a directory also requires that the run has made it. The slash is added because the
// program's directory names end in one.
std::string DirText(const fs::path& dir) { return fs::canonical(dir).string() + "/"; }

// Gives the permission bits, with set-id and sticky bits, and 0 when stat fails. A result of 0
// therefore does not tell a missing directory from one without permissions.
unsigned Mode(const fs::path& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(DataDir, EnvironmentValueMatchesTheExactName) {
  // The name is compared with its case and up to the first '='. CARDELLO_DIRX and cardello_dir are
  // passed over, the first exact entry wins over the later /e, and the second '=' stays in the
  // value "/c=d".
  EXPECT_EQ(EnvironmentValue({"CARDELLO_DIRX=/a", "cardello_dir=/b", "CARDELLO_DIR=/c=d", "CARDELLO_DIR=/e"},
                             "CARDELLO_DIR"),
            "/c=d");
  // An entry without '=' does not count as the variable. An unset variable gives the same empty
  // text as one set to nothing.
  EXPECT_EQ(EnvironmentValue({"CARDELLO_DIR", "HOME=/h"}, "CARDELLO_DIR"), "");
}

TEST(DataDir, NamedDirectory) {
  // A relative value is joined to the current directory, so "club" in /home/u becomes
  // /home/u/club/, and without a current directory there is no answer. The result ends in exactly
  // one slash whether or not the value had one. An empty value counts as unset.
  const struct {
    std::string name;
    std::vector<std::string> env;
    fs::path cwd;
    std::optional<std::string> dir;
  } cases[] = {
      {"absolute", {"CARDELLO_DIR=/srv/cards"}, "/home/u", "/srv/cards/"},
      {"with slash", {"CARDELLO_DIR=/srv/cards/"}, "/home/u", "/srv/cards/"},
      {"relative", {"CARDELLO_DIR=club"}, "/home/u", "/home/u/club/"},
      {"relative, no current directory", {"CARDELLO_DIR=club"}, fs::path(), std::nullopt},
      {"empty", {"CARDELLO_DIR="}, "/home/u", std::nullopt},
      {"unset", {"HOME=/home/u"}, "/home/u", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamedDataDir(c.env, c.cwd), c.dir);
  }
}

TEST(DataDir, UserDataDirectory) {
  // The candidates are tried in order: XDG_DATA_HOME, then HOME with .local/share, then the
  // account's home. An empty or relative value falls through to the next one: XDG_DATA_HOME=d with
  // HOME=/h gives /h/.local/share/cardello/. When the last one is empty too, there is no
  // directory.
  const struct {
    std::string name;
    std::vector<std::string> env;
    std::string account_home;
    std::optional<std::string> dir;
  } cases[] = {
      {"XDG_DATA_HOME", {"XDG_DATA_HOME=/d", "HOME=/h"}, "/p", "/d/cardello/"},
      {"XDG_DATA_HOME with slash", {"XDG_DATA_HOME=/d/"}, "/p", "/d/cardello/"},
      {"HOME", {"HOME=/h"}, "/p", "/h/.local/share/cardello/"},
      {"relative XDG_DATA_HOME is ignored",
       {"XDG_DATA_HOME=d", "HOME=/h"},
       "/p",
       "/h/.local/share/cardello/"},
      {"empty XDG_DATA_HOME", {"XDG_DATA_HOME=", "HOME=/h"}, "/p", "/h/.local/share/cardello/"},
      {"no HOME: the account's", {}, "/p", "/p/.local/share/cardello/"},
      {"relative HOME: the account's", {"HOME=h"}, "/p", "/p/.local/share/cardello/"},
      {"no home at all", {"HOME="}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserDataDir(c.env, c.account_home), c.dir);
  }
}

TEST(DataDir, WhichCopiesKeepTheCardFileBeside) {
  // The second argument tells whether the directory can be written. It is needed for a true answer
  // but is not enough, as the system directories below show.
  EXPECT_TRUE(KeepsCardFileBeside("/home/u/bin/", true));
  EXPECT_TRUE(KeepsCardFileBeside("/usr/src/rizo3/build/bin/", true));  // a build folder
  EXPECT_TRUE(KeepsCardFileBeside("/media/stick/", true));
  EXPECT_FALSE(KeepsCardFileBeside("/home/u/bin/", false));
  // Root may write these, but they belong to the package manager.
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/", "/usr/games/"}) {
    EXPECT_FALSE(KeepsCardFileBeside(dir, true)) << dir;
  }
}

// The main procedure with the program in prog/ and the normal mode replaced.
class CardDirStartup : public ::testing::Test {
 protected:
  // The resident settings, the file name table and the spill directory are global to the process.
  // Each test starts from their defaults, or a directory set by an earlier run would decide its
  // result.
  void SetUp() override {
    resident::Resident() = resident::ResidentSettings{};
    cardfile::ProgramFiles() = cardfile::FileNameTable{};
    storage::SetSpillDirectory("");
    fs::create_directories(prog_);
    fs::create_directories(home_);
    // The start-up finds its directory by looking for a file of this name, so a stub is enough and
    // nothing executes it.
    std::ofstream(prog_ / "rizo3") << "#!/bin/sh\n";
    // The flag tells whether the start-up got as far as the normal mode, without running a
    // browser.
    SetNormalModeRunner([this] { ran_normal_mode_ = true; });
  }
  void TearDown() override {
    // The runner set in SetUp captures this, so it must be removed before the fixture is
    // destroyed.
    SetNormalModeRunner({});
    resident::Resident() = resident::ResidentSettings{};
    cardfile::ProgramFiles() = cardfile::FileNameTable{};
    storage::SetSpillDirectory("");
  }

  // Runs without parameters from the home directory, with prog/ on PATH.
  int Run(std::vector<std::string> env, bool prog_writable) {
    // The missing directory comes first, so the search has to go on past an entry that fails.
    env.push_back("PATH=/nonexistent:" + prog_.string());
    StartupIo io{{}, env, home_, &out_, false};
    io.err = &err_;
    // Replaces the real permission test, whose answer would depend on the user running the tests,
    // since root can write nearly anywhere. The comparison uses DirText because the argument
    // arrives as a resolved path with a slash. Directories other than prog/ count as writable.
    io.dir_writable = [this, prog_writable](const std::string& dir) {
      return dir == DirText(prog_) ? prog_writable : true;
    };
    return RunProgram(io);
  }
  // Gives the card file's name as the table has it now, which is the bare CARD.DAT until a
  // start-up fills in a directory.
  std::string CardDat() const { return cardfile::FileName(cardfile::FileId::CardDat); }

  platform::ScopedHeadlessHost host_;
  // Must stay above prog_ and home_, whose initial values are built from it in the order of
  // declaration.
  testsupport::TempDir tmp_;
  fs::path prog_ = tmp_.path() / "prog";
  fs::path home_ = tmp_.path() / "home";
  std::ostringstream out_, err_;
  bool ran_normal_mode_ = false;
};

TEST_F(CardDirStartup, AWritableProgramDirectoryKeepsEverythingBesideTheProgram) {
  EXPECT_EQ(Run({"HOME=" + home_.string()}, true), 0);
  EXPECT_TRUE(ran_normal_mode_);
  EXPECT_EQ(CardDat(), DirText(prog_) + "CARD.DAT");
  EXPECT_EQ(storage::SpillDirectory(), "");  // the current directory, as always
  // The home directory is also the current directory of the run, so this rules out both a new
  // .local tree and files dropped where the user stood.
  EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(CardDirStartup, AProgramDirectoryItCannotWriteSendsEverythingToTheUserDataDir) {
  EXPECT_EQ(Run({"HOME=" + home_.string()}, false), 0);
  EXPECT_TRUE(ran_normal_mode_);
  const fs::path data = home_ / ".local/share/cardello";
  // Taken after the run on purpose, since the directory does not exist before it.
  const std::string dir = DirText(data);
  EXPECT_EQ(cardfile::ProgramFiles().ProgramDir(), dir);
  EXPECT_EQ(CardDat(), dir + "CARD.DAT");
  EXPECT_EQ(cardfile::FileName(cardfile::FileId::NotepadDat), dir + "NOTEPAD.DAT");
  EXPECT_EQ(cardfile::FileName(cardfile::FileId::Swap1), dir + "CDLSWAP1.$$$");
  EXPECT_EQ(storage::SpillDirectory(), dir);
  // Each directory made on the way is private.
  for (const fs::path& made : {home_ / ".local", home_ / ".local/share", data}) {
    // The mask covers the group and other bits, so 0700 passes and 0755 would leave 0055.
    EXPECT_EQ(Mode(made) & 0077, 0u) << made;
  }
  // The banner's first line is indented by 20 blanks, so finding the name at 20 means that nothing
  // was written before the banner.
  EXPECT_EQ(out_.str().find("Cardello v3.0"), 20u);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CardDirStartup, AnExistingUserDataDirKeepsItsMode) {
  const fs::path data = tmp_.path() / "xdg" / "cardello";
  fs::create_directories(data);
  // These bits add up to 0750. That differs from the private mode given to new directories, so a
  // start-up that reset the mode of an existing one would be noticed.
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(Run({"XDG_DATA_HOME=" + (tmp_.path() / "xdg").string(), "HOME=" + home_.string()}, false), 0);
  EXPECT_EQ(CardDat(), DirText(data) + "CARD.DAT");
  EXPECT_EQ(Mode(data), 0750u);
}

TEST_F(CardDirStartup, CardelloDirWinsAndNeedsNoProgramOnThePath) {
  // The relative value is taken from the current directory, home_. The first pass makes cards/club
  // and the second finds it there, so both cases are covered, and whether the program's directory
  // is writable makes no difference.
  for (bool writable : {true, false}) {
    SCOPED_TRACE(writable);
    EXPECT_EQ(Run({"CARDELLO_DIR=cards/club", "HOME=" + home_.string()}, writable), 0);
    EXPECT_EQ(CardDat(), DirText(home_ / "cards/club") + "CARD.DAT");
    EXPECT_EQ(storage::SpillDirectory(), DirText(home_ / "cards/club"));
    EXPECT_EQ(Mode(home_ / "cards/club") & 0077, 0u);
  }
  // Now the search along PATH has nothing to find. With CARDELLO_DIR set the run must still reach
  // the normal mode.
  fs::remove(prog_ / "rizo3");
  // The loop above has already set the flag, so it has to be cleared for the next check to mean
  // anything.
  ran_normal_mode_ = false;
  EXPECT_EQ(Run({"CARDELLO_DIR=" + (tmp_.path() / "elsewhere").string()}, true), 0);
  EXPECT_TRUE(ran_normal_mode_);
  EXPECT_EQ(CardDat(), DirText(tmp_.path() / "elsewhere") + "CARD.DAT");
}

TEST_F(CardDirStartup, ACardDirectoryThatCannotBeMadeEndsWithExitCode1) {
  std::ofstream(tmp_.path() / "plain") << "not a directory";
  // The message names the full directory with its closing slash, followed by the system's error
  // text. A plain file in the way gives the same text whether it is the directory itself or a
  // parent of it.
  const struct {
    std::string name;
    std::vector<std::string> env;
    std::string message;
  } cases[] = {
      {"CARDELLO_DIR under a file",
       {"CARDELLO_DIR=" + (tmp_.path() / "plain/cards").string()},
       "rizo3: cannot make the card directory " + (tmp_.path() / "plain/cards/").string() +
           ": Not a directory\n"},
      {"CARDELLO_DIR is a file",
       {"CARDELLO_DIR=" + (tmp_.path() / "plain").string()},
       "rizo3: cannot make the card directory " + (tmp_.path() / "plain/").string() + ": Not a directory\n"},
      {"XDG_DATA_HOME is a file",
       {"XDG_DATA_HOME=" + (tmp_.path() / "plain").string()},
       "rizo3: cannot make the card directory " + (tmp_.path() / "plain/cardello/").string() +
           ": Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    err_.str("");
    ran_normal_mode_ = false;
    // The program's directory is reported as not writable, because otherwise the XDG_DATA_HOME
    // case would keep its files beside the program and not fail.
    EXPECT_EQ(Run(c.env, false), 1);
    EXPECT_FALSE(ran_normal_mode_);
    EXPECT_EQ(err_.str(), c.message);
    EXPECT_EQ(CardDat(), "CARD.DAT");  // the table was not filled
  }
}

}  // namespace
}  // namespace app
