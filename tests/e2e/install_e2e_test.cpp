// The program installed as a Linux user meets it: `cmake --install` into a
// fresh prefix that the user cannot write, the installed rizo3 run in an
// 80 x 25 terminal under tmux, and the Debian package that cpack makes.
//
// Run as root (as CI runs), the user is the account "nobody"; otherwise it is
// ourselves, with the prefix's bin/ made read-only.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "rizo3/version.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using namespace std::chrono_literals;

const std::string kBuildDir = RIZO3_BUILD_DIR;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Owner {
  uid_t uid;
  unsigned mode;
};
Owner OwnerOf(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {static_cast<uid_t>(-1), 0};
  return {st.st_uid, st.st_mode & 07777};
}

// A fresh install and the user who runs it, with a home of its own.
class Installed {
 public:
  Installed() {
    // Other users must reach the prefix (mkdtemp makes it ours alone).
    fs::permissions(tmp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    install_ = e2e::RunProcess({RIZO3_CMAKE, "--install", kBuildDir, "--prefix", prefix_.string()});
    fs::create_directories(home_);
    if (::geteuid() == 0) {
      const struct passwd* nobody = ::getpwnam("nobody");
      if (nobody != nullptr) {
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        if (::chown(home_.c_str(), uid_, gid_) != 0) uid_ = 0;
      }
    } else {
      uid_ = ::geteuid();
      fs::permissions(prefix_ / "bin", fs::perms::owner_write, fs::perm_options::remove);
    }
  }
  ~Installed() {
    std::error_code ignored;
    fs::permissions(prefix_ / "bin", fs::perms::owner_write, fs::perm_options::add, ignored);
  }

  // The install went well and the user cannot write the prefix.
  void Check() const {
    ASSERT_EQ(install_.status, 0) << install_.output;
    ASSERT_NE(uid_, 0u) << "no unprivileged user to run the installed program as";
  }

  // argv run as the user, with HOME, PATH and the environment variables given
  // ("NAME=value"); the card-file variables are unset unless given.
  std::vector<std::string> AsUser(const std::vector<std::string>& argv, const std::string& path,
                                  const std::vector<std::string>& env = {}) const {
    std::vector<std::string> command;
    if (::geteuid() == 0) {
      command = {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                 "--clear-groups"};
    }
    command.insert(command.end(), {"env", "-u", "CARDELLO_DIR", "-u", "XDG_DATA_HOME",
                                   "HOME=" + home_.string(), "PATH=" + path});
    command.insert(command.end(), env.begin(), env.end());
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

  // The command in a terminal; its standard error goes to a file in the
  // home, and the pane says "ended with N" when it ends.
  std::unique_ptr<TmuxSession> Start(const std::vector<std::string>& command) const {
    std::vector<std::string> shell = {"sh", "-c", "\"$@\" 2>\"$0\"; echo \"ended with $?\"; exec sleep 600",
                                      (home_ / "stderr.txt").string()};
    shell.insert(shell.end(), command.begin(), command.end());
    return std::make_unique<TmuxSession>(shell);
  }

  std::string Bin() const { return (prefix_ / "bin").string(); }
  const fs::path& prefix() const { return prefix_; }
  const fs::path& home() const { return home_; }
  uid_t uid() const { return uid_; }

 private:
  testsupport::TempDir tmp_;
  fs::path prefix_ = tmp_.path() / "prefix";
  fs::path home_ = tmp_.path() / "home";
  e2e::ProcessResult install_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// From the empty start: one card added, then Ctrl+Q.
void AddOneCardAndQuit(TmuxSession& session) {
  ASSERT_TRUE(session.WaitForText("Data File is Empty", 20s)) << session.Dump();
  session.SendKeys({"Enter"});  // the menu is open on Add
  ASSERT_TRUE(session.WaitForRow(6, "Add Mode", 10s)) << session.Dump();
  session.SendText("ada");
  session.SendKeys({"Tab"});
  session.SendText("lovelace");
  ASSERT_TRUE(session.WaitForRow(10, "Last Name : LOVELACE", 10s)) << session.Dump();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitUntil([&] { return session.Row(9).find("ADA") == std::string::npos; }, 10s))
      << session.Dump();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitForRow(6, "Browse Mode", 10s)) << session.Dump();
  EXPECT_TRUE(session.WaitForRow(10, "Last Name : LOVELACE", 10s)) << session.Dump();
  session.SendKeys({"C-q"});
  ASSERT_TRUE(session.WaitForText("ended with 0", 20s)) << session.Dump();
}

// The card file in dir passes the installed cardtool's check, run as the user.
void ExpectOneCleanCard(const Installed& installed, const fs::path& dir) {
  const e2e::ProcessResult verify =
      e2e::RunProcess(installed.AsUser({"cardtool", "verify", dir.string()}, installed.Bin()));
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find(": 1 cards, each once in every index"), std::string::npos) << verify.output;
}

TEST(InstallE2e, InstalledCopyKeepsItsCardFileInTheUserDataDirectory) {
  Installed installed;
  ASSERT_NO_FATAL_FAILURE(installed.Check());
  for (const char* file : {"bin/rizo3", "bin/cardtool", "share/man/man1/rizo3.1.gz",
                           "share/man/man1/cardtool.1.gz", "share/doc/rizo3/README.md"}) {
    EXPECT_TRUE(fs::is_regular_file(installed.prefix() / file)) << file;
  }

  // Started by its name along PATH, from the home directory.
  auto session = installed.Start(installed.AsUser({"rizo3"}, installed.Bin() + ":/usr/bin:/bin"));
  ASSERT_NO_FATAL_FAILURE(AddOneCardAndQuit(*session));

  const fs::path data = installed.home() / ".local/share/cardello";
  for (const char* file : {"CARD.DAT", "NOTEPAD.DAT", "LNAME.NDX", "TAG.NDX"}) {
    EXPECT_TRUE(fs::is_regular_file(data / file)) << file;
  }
  const Owner owner = OwnerOf(data);
  EXPECT_EQ(owner.uid, installed.uid());
  EXPECT_EQ(owner.mode & 0077, 0u);
  ExpectOneCleanCard(installed, data);
  // Nothing was written beside the program, nor left in the home.
  std::set<std::string> bin;
  for (const fs::directory_entry& entry : fs::directory_iterator(installed.Bin())) {
    bin.insert(entry.path().filename().string());
  }
  EXPECT_EQ(bin, (std::set<std::string>{"cardtool", "rizo3"}));
  std::set<std::string> home;
  for (const fs::directory_entry& entry : fs::directory_iterator(installed.home())) {
    home.insert(entry.path().filename().string());
  }
  EXPECT_EQ(home, (std::set<std::string>{".local", "stderr.txt"}));
}

TEST(InstallE2e, CardelloDirWinsOverTheUserDataDirectoryAndThePath) {
  Installed installed;
  ASSERT_NO_FATAL_FAILURE(installed.Check());
  const fs::path club = installed.home() / "cards" / "club";
  // Run by its full name with the prefix not on PATH: without the variable
  // it would not find its files.
  auto session = installed.Start(installed.AsUser(
      {installed.Bin() + "/rizo3"}, "/usr/bin:/bin",
      {"CARDELLO_DIR=" + club.string(), "XDG_DATA_HOME=" + (installed.home() / "xdg").string()}));
  ASSERT_NO_FATAL_FAILURE(AddOneCardAndQuit(*session));

  EXPECT_TRUE(fs::is_regular_file(club / "CARD.DAT"));
  EXPECT_EQ(OwnerOf(club).mode & 0077, 0u);
  ExpectOneCleanCard(installed, club);
  EXPECT_FALSE(fs::exists(installed.home() / "xdg"));
  EXPECT_FALSE(fs::exists(installed.home() / ".local"));
}

TEST(InstallE2e, DebianPackageHoldsTheProgramsPagesAndReadme) {
  testsupport::TempDir out;
  const e2e::ProcessResult pack = e2e::RunProcess(
      {RIZO3_CPACK, "-G", "DEB", "--config", kBuildDir + "/CPackConfig.cmake", "-B", out.path().string()});
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string deb;  // rizo3_VERSION_ARCHITECTURE.deb
  for (const fs::directory_entry& entry : fs::directory_iterator(out.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_EQ(fs::path(deb).filename().string().rfind("rizo3_" + std::string(rizo3::kVersion) + "_", 0), 0u)
      << pack.output;

  const e2e::ProcessResult contents = e2e::RunProcess({"dpkg-deb", "-c", deb});
  ASSERT_EQ(contents.status, 0) << contents.output;
  std::set<std::string> files;
  for (const std::string& line : Lines(contents.output)) {
    if (line.empty() || line[0] == 'd') continue;  // directories
    files.insert(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(files,
            (std::set<std::string>{"./usr/bin/cardtool", "./usr/bin/rizo3", "./usr/share/doc/rizo3/README.md",
                                   "./usr/share/man/man1/cardtool.1.gz", "./usr/share/man/man1/rizo3.1.gz"}))
      << contents.output;

  const e2e::ProcessResult fields = e2e::RunProcess({"dpkg-deb", "-f", deb, "Package", "Version", "Depends"});
  ASSERT_EQ(fields.status, 0) << fields.output;
  EXPECT_NE(fields.output.find("Package: rizo3\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Version: " + std::string(rizo3::kVersion) + "\n"), std::string::npos);
  for (const char* library :
       {"libncursesw6", "libtinfo6", "libcups2", "libvterm0", "libc6", "libcurl4", "libxml2"}) {
    EXPECT_NE(fields.output.find(library), std::string::npos) << library << " in " << fields.output;
  }

  // The packaged programs run.
  const fs::path root = out.path() / "root";
  ASSERT_EQ(e2e::RunProcess({"dpkg-deb", "-x", deb, root.string()}).status, 0);
  const e2e::ProcessResult version = e2e::RunProcess({(root / "usr/bin/cardtool").string(), "--version"});
  EXPECT_EQ(version.output, "cardtool (Cardello) " + std::string(rizo3::kVersion) + "\n");
}

}  // namespace
