// Another user of the machine and the card file: what they can plant in a
// folder they may write in (links in place of the card file's files, a
// journal of their own) never makes cardtool write over a file, a folder
// that is not the user's alone is not changed, and a reader may read a card
// file it may not write. The second user is made for the test with useradd
// and removed after it; without root (or useradd) the test is skipped.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "cardfile/card_store.h"
#include "cardtool_fixture.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "support/card_file_fixture.h"

namespace {

using cardfiletest::FileText;
using cardfiletest::WriteText;
namespace fs = std::filesystem;

const std::string kLine = "\"adams\",\"ann\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

// The second user; made by Make, removed with the object.
class OtherUser {
 public:
  // Nothing (and the reason) unless this runs as root with useradd.
  static std::unique_ptr<OtherUser> Make(std::string* why) {
    if (::geteuid() != 0) {
      *why = "needs root to make a second user";
      return nullptr;
    }
    const std::string name = "rizo3t" + std::to_string(::getpid());
    if (!Tool("useradd -M -N -s /bin/false " + name)) {
      *why = "useradd could not make a second user";
      return nullptr;
    }
    auto user = std::unique_ptr<OtherUser>(new OtherUser(name));
    const struct passwd* entry = ::getpwnam(name.c_str());
    if (entry == nullptr) {
      *why = "the second user made is not found";
      return nullptr;
    }
    user->uid_ = entry->pw_uid;
    user->gid_ = entry->pw_gid;
    return user;
  }
  ~OtherUser() { Tool("userdel " + name_); }

  uid_t uid() const { return uid_; }

  struct Result {
    int code = -1;
    std::string err;
  };
  // Runs `work` in a child process as this user (in "/"); its exit code and
  // what it gave as its error text.
  Result As(const std::function<int(std::string& err)>& work) const {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0 || ::chdir("/") != 0) {
        ::_exit(99);
      }
      std::string err;
      const int code = work(err);
      (void)!::write(fds[1], err.data(), err.size());
      ::_exit(code);
    }
    ::close(fds[1]);
    Result result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

 private:
  explicit OtherUser(std::string name) : name_(std::move(name)) {}
  // Runs useradd or userdel; tests in other processes may hold the user
  // files' lock a moment, so a failure is tried again for a few seconds.
  static bool Tool(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (std::system(quiet.c_str()) == 0) return true;
      ::usleep(100 * 1000);
    }
    return false;
  }
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

class SecondUser : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    std::string why;
    other_ = OtherUser::Make(&why);
    if (!other_) GTEST_SKIP() << "skipped: " << why;
    fs::permissions(dir_.path(), fs::perms(0755));  // the other user may reach what is below
    WriteText(dir_.file("in.csv"), kLine);
    ::chmod(dir_.file("in.csv").c_str(), 0644);
  }

  // A card file of one card in a new folder of that mode; its full name.
  std::string MakeCards(const std::string& bare, fs::perms mode) {
    std::string dir = dir_.file(bare) + "/";
    EXPECT_EQ(Run({"import", dir_.file("in.csv"), dir}), 0) << err_.str();
    fs::permissions(dir, mode);
    return dir;
  }
  // A run that ended before saving: a card deleted, the journal left.
  static void Crash(const std::string& dir) {
    cardfile::ProgramFiles().SetProgramDir(dir);
    cardfile::OpenCardFile();
    cardfile::ReadCard(1);
    cardfile::DeleteCard(1);
    storage::FlushFilePages(cardfile::FileName(cardfile::FileId::CardDat));
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::ProgramFiles().SetProgramDir("");
  }
  // Every file in `dir` by its size and a hash of its bytes (a link by the
  // name it points to).
  static std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string& file = files[entry.path().filename().string()];
      if (entry.is_symlink()) {
        file = "-> " + fs::read_symlink(entry.path()).string();
      } else {
        const std::string bytes = FileText(entry.path().string());
        file =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
      }
    }
    return files;
  }
  // A file only this user may read or write.
  std::string Victim(const std::string& bare) {
    std::string name = dir_.file(bare);
    WriteText(name, "the user's own " + bare);
    ::chmod(name.c_str(), 0600);
    return name;
  }
  // cardtool as the other user.
  OtherUser::Result Other(std::vector<std::string> words) const {
    return other_->As([&](std::string& err) {
      words.insert(words.begin(), "cardtool");
      std::ostringstream out, errors;
      const int code = cardtool::RunCardtool(words, out, errors);
      err = errors.str() + out.str();
      return code;
    });
  }
  std::string Message(const std::string& dir, const std::string& text) {
    return "cardtool: " + dir + ": " + text + "\n";
  }

  std::unique_ptr<OtherUser> other_;
};

const std::string kOthersWrite = "other users may write in the folder: the card file in it is not changed";
const std::string kOtherOwner = "the folder belongs to another user: the card file in it is not changed";
const std::string kForeignJournal =
    "a run ended before saving, but its journal (CARD.JNL), or a file it would put back, is a link or not "
    "yours: it is not played back, and the card file is not used";

// Links planted by the other user in a folder they may write in: the import's
// backup, a save's journal and a journal's play-back never write through them.
TEST_F(SecondUser, NothingIsWrittenThroughWhatAnotherUserPlanted) {
  // A sticky folder of ours: they may add names, not replace ours. A link
  // for the backup, and one for the journal of the next change.
  const std::string sticky = MakeCards("sticky", fs::perms(01777));
  fs::remove(sticky + "CARD.BAK");
  const std::string victim = Victim("victim");
  ASSERT_EQ(
      other_->As([&](std::string&) { return ::symlink(victim.c_str(), (sticky + "CARD.BAK").c_str()); }).code,
      0);
  EXPECT_EQ(Run({"import", dir_.file("in.csv"), sticky}), 1);
  EXPECT_EQ(err_.str(), "*** Backup failed *** (DOS error 5)\n");
  EXPECT_EQ(Run({"verify", sticky}), 0) << out_.str() << err_.str();
  ASSERT_EQ(
      other_->As([&](std::string&) { return ::symlink(victim.c_str(), (sticky + "CARD.JNL").c_str()); }).code,
      0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"import", dir_.file("in.csv"), sticky},
        std::vector<std::string>{"list", sticky}}) {
    EXPECT_EQ(Run(command), 1);
    EXPECT_EQ(err_.str(), Message(sticky, kForeignJournal));
  }
  EXPECT_EQ(FileText(victim), "the user's own victim");

  // A folder of ours that they may write in: a forged journal of theirs and
  // a link in place of CARD.DAT, for the play-back to write the victim.
  const std::string open = MakeCards("open", fs::perms(0777));
  Crash(open);
  const std::string journal = FileText(open + "CARD.JNL");
  const std::string second = Victim("second-victim");
  ASSERT_EQ(other_
                ->As([&](std::string&) {
                  fs::remove(open + "CARD.JNL");
                  WriteText(open + "CARD.JNL", journal);
                  fs::remove(open + "CARD.DAT");
                  return ::symlink(second.c_str(), (open + "CARD.DAT").c_str());
                })
                .code,
            0);
  const auto planted = Files(open);
  for (const std::string command : {"list", "verify", "export", "reindex"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run({command, open}), 1);
    EXPECT_EQ(err_.str(), Message(open, command == std::string("reindex") ? kOthersWrite : kForeignJournal));
    EXPECT_EQ(Files(open), planted);
  }
  EXPECT_EQ(FileText(second), "the user's own second-victim");
}

// A folder that is not the user's alone is never changed, by root neither;
// a reader may read another user's card file that it may not write, and
// says so when a crash must first be put back there.
TEST_F(SecondUser, FoldersNotOursAloneAreReadNeverChanged) {
  const std::string open = MakeCards("open", fs::perms(0777));
  const std::string theirs = MakeCards("theirs", fs::perms(0755));
  for (const auto& entry : fs::recursive_directory_iterator(theirs))
    ::lchown(entry.path().c_str(), other_->uid(), 0);
  ::chown(theirs.c_str(), other_->uid(), 0);
  for (const auto& [dir, message] : {std::pair{open, kOthersWrite}, std::pair{theirs, kOtherOwner}}) {
    SCOPED_TRACE(dir);
    const auto before = Files(dir);
    EXPECT_EQ(Run({"import", dir_.file("in.csv"), dir}), 1);
    EXPECT_EQ(err_.str(), Message(dir, message));
    EXPECT_EQ(Run({"reindex", dir}), 1);
    EXPECT_EQ(Files(dir), before);
    EXPECT_EQ(Run({"list", dir}), 0) << err_.str();  // a reader writes nothing
    EXPECT_EQ(out_.str(), "1\tADAMS\tANN\n");
  }

  // Ours, readable by all: the other user lists and exports it (opened for
  // reading only), and may not import into it.
  const std::string shared = MakeCards("shared", fs::perms(0755));
  for (const auto& entry : fs::directory_iterator(shared)) ::chmod(entry.path().c_str(), 0644);
  const auto before = Files(shared);
  const OtherUser::Result list = Other({"list", shared});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.err, "1\tADAMS\tANN\n");
  EXPECT_EQ(Other({"export", shared, "--vcard"}).code, 0);
  const OtherUser::Result import = Other({"import", dir_.file("in.csv"), shared});
  EXPECT_EQ(import.code, 1);
  EXPECT_EQ(import.err, Message(shared, kOtherOwner));
  // A crash to put back in their own card file that they may not write (as
  // on a read-only mount): a message, nothing changed.
  const std::string locked = MakeCards("locked", fs::perms(0755));
  Crash(locked);
  for (const auto& entry : fs::directory_iterator(locked)) {
    ::chown(entry.path().c_str(), other_->uid(), 0);
    ::chmod(entry.path().c_str(), 0444);
  }
  ::chown(locked.c_str(), other_->uid(), 0);
  fs::permissions(locked, fs::perms(0555));
  const auto crashed = Files(locked);
  const OtherUser::Result read_only = Other({"list", locked});
  EXPECT_EQ(read_only.code, 1);
  EXPECT_EQ(read_only.err,
            Message(locked,
                    "a run ended before saving, and the card file must be put back as it was at its last "
                    "save before it is used, but it cannot be written here"));
  // A writer there is refused before it opens anything, not ended by a
  // failed open halfway through.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"import", dir_.file("in.csv"), locked},
        std::vector<std::string>{"reindex", locked}}) {
    const OtherUser::Result writer = Other(command);
    EXPECT_EQ(writer.code, 1);
    EXPECT_EQ(writer.err,
              Message(locked,
                      "the card file cannot be changed here (a read-only file system, or files you "
                      "may not write): the card file in it is not changed"));
  }
  EXPECT_EQ(Files(locked), crashed);
  EXPECT_EQ(Files(shared), before);
}

}  // namespace
