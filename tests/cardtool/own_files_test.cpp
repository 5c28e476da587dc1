// The card file's own files in cardtool: no command writes or imports one of
// them by any name, new ones are the user's alone, the backup CARD.BAK is on
// the disk before the import changes CARD.DAT, and record lists spill into
// a folder of the run's own that goes with the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "cardfile/card_store.h"
#include "cardtool/spill_folder.h"
#include "cardtool_fixture.h"
#include "platform/file_fault.h"
#include "platform/file_lock.h"
#include "storage/open_file_table.h"
#include "support/card_file_fixture.h"

namespace {

using cardfiletest::FileText;
using cardfiletest::WriteText;
namespace fs = std::filesystem;

const std::string kLine =
    "\"adams\",\"ann\",\"\",\"\",\"\",\"boston\",\"ma\",\"02101\",\"\",\"\",\"\",\"\",\"b\"\r\n";

class OwnFiles : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    WriteText("in.csv", kLine);
    ASSERT_EQ(Run({"import", "in.csv", "cards"}), 0) << err_.str();
  }
  void TearDown() override {
    EXPECT_EQ(Run({"verify", "cards"}), 0) << out_.str() << err_.str();
    CardtoolTest::TearDown();
  }

  // Every file below the test directory with its bytes.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      files[entry.path().string()] = entry.is_regular_file() ? FileText(entry.path().string()) : "(dir)";
    }
    return files;
  }

  // Runs `words` with TMPDIR pointing at `temp`.
  int RunWithTemp(const std::string& temp, std::vector<std::string> words) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    const int code = Run(std::move(words));
    old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    return code;
  }
};

// Every name of the card file set, by whatever way it reaches it and whether
// the file exists or not, is refused as an export's output and as an import's
// input (the import would first copy CARD.DAT over CARD.BAK).
TEST_F(OwnFiles, NoCommandWritesOrImportsAFileOfTheCardFile) {
  WriteText("cards/CARD.BAK", kLine);  // a backup that reads as an import file
  fs::create_directory("other");
  fs::create_directory_symlink("cards", "cards-link");
  fs::create_symlink("cards/CARD.JNL", "journal-link");
  fs::create_hard_link("cards/CARD.BAK", "second-name.csv");
  const std::vector<std::string> names = {
      "cards/CARD.JNL",         "cards/CARD.J05",         "cards/CARD.BAK",     "cards/CARD.DAT",
      "cards/./LNAME.NDX",      "other/../cards/TAG.NDX", "cards/xxx  123.LRF", "cards/CDLSWAP1.$$$",
      "cards-link/NOTEPAD.DAT", "journal-link",           "second-name.csv",
  };
  const auto before = Tree();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run({"export", "cards", "-o", name}), 2);
    EXPECT_EQ(err_.str(), "cardtool export: " + name + " is a file of the card file\n");
    if (fs::exists(name)) {
      EXPECT_EQ(Run({"import", name, "cards"}), 2);
      EXPECT_EQ(err_.str(),
                "cardtool: " + name + ": a file of the card file in cards cannot be imported into it\n");
    }
    EXPECT_EQ(Tree(), before);
  }
  // Beside them, any other name will do. (A second name of CARD.BAK would
  // be written with it: the backup refuses it.)
  EXPECT_EQ(Run({"import", "in.csv", "cards"}), 1);
  EXPECT_EQ(err_.str(), "*** Backup failed *** (DOS error 5)\n");
  fs::remove("second-name.csv");
  EXPECT_EQ(Run({"export", "cards", "-o", "cards/cards.csv"}), 0) << err_.str();
  EXPECT_EQ(Run({"import", "cards/cards.csv", "cards"}), 0) << err_.str();
}

// New files of the card file, and its folder, are the user's alone whatever
// the umask; a file that was there keeps the permissions the user gave it.
TEST_F(OwnFiles, NewFilesAreTheUsersAloneOldOnesKeepTheirMode) {
  const mode_t old_mask = ::umask(0);
  ASSERT_EQ(Run({"import", "in.csv", "fresh"}), 0) << err_.str();
  ::chmod("cards/CARD.DAT", 0640);
  ::chmod("cards/LNAME.NDX", 0644);
  ASSERT_EQ(Run({"import", "in.csv", "cards"}), 0) << err_.str();  // the indexes are made anew
  ::umask(old_mask);
  EXPECT_EQ(fs::status("fresh").permissions(), fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator("fresh")) {
    EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
  }
  EXPECT_EQ(fs::status("cards/CARD.DAT").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status("cards/LNAME.NDX").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status("cards/TAG.NDX").permissions(), fs::perms(0600));
  EXPECT_EQ(Run({"verify", "fresh"}), 0) << out_.str();
}

// The import's backup is on the disk, whole, before CARD.DAT changes: a
// power cut at CARD.DAT's first change loses none of it.
TEST_F(OwnFiles, TheBackupIsSyncedBeforeTheImportChangesTheCardData) {
  const std::string dir = fs::absolute("cards").string() + "/";
  const std::string data = dir + "CARD.DAT", backup = dir + "CARD.BAK";
  const std::string saved = FileText(data);
  std::string cut;
  bool backup_made = false;
  platform::StopPlan plan;
  plan.lose_unsynced = [](const std::string&) { return true; };
  plan.observe = [&](const platform::FileChange& change) {
    backup_made = backup_made || change.name == backup;
    if (!backup_made || change.name != data || !cut.empty()) return;
    fs::copy_file(backup, "cut.bak");
    platform::LoseUnsyncedIn(
        [&](const std::string& name) { return name == backup ? std::string("cut.bak") : ""; });
    cut = FileText("cut.bak");
  };
  platform::ArmStop(std::move(plan));
  const int code = Run({"import", "in.csv", dir});
  platform::DisarmStop();
  ASSERT_EQ(code, 0) << err_.str();
  ASSERT_TRUE(backup_made);
  EXPECT_EQ(cut, saved);
}

// Long lists spill into the run's own folder in $TMPDIR, made for the user
// alone and gone when the run ends; a folder a killed run left goes at the
// next run, one that a running cardtool holds stays.
TEST_F(OwnFiles, ListsSpillIntoAFolderOfTheRunsOwn) {
  std::string lines;
  for (int i = 0; i < 300; ++i)
    lines += "\"name" + std::to_string(1000 + i) +
             "\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  WriteText("many.csv", lines);
  ASSERT_EQ(Run({"import", "many.csv", "cards"}), 0) << err_.str();
  const std::string temp = dir_.file("tmp");
  fs::create_directory(temp);
  const std::string left = temp + "/" + std::string(cardtool::kSpillFolderPrefix) + "aB3dE9";
  const std::string held = temp + "/" + std::string(cardtool::kSpillFolderPrefix) + "Zz0Zz0";
  for (const std::string& folder : {left, held}) {
    fs::create_directory(folder);
    WriteText(folder + "/xxx  123.LRF", "");
  }
  platform::DirectoryLock running;
  ASSERT_EQ(running.Take(held, platform::LockKind::kShared), platform::LockResult::kTaken);

  std::vector<std::string> spilled;
  std::map<std::string, fs::perms> modes;
  platform::StopPlan plan;
  plan.observe = [&](const platform::FileChange& change) {
    if (change.op != platform::FileOp::kRewrite) return;
    spilled.push_back(change.name);
    const fs::path folder = fs::path(change.name).parent_path();
    modes[folder.string()] = fs::status(folder).permissions();
  };
  platform::ArmStop(std::move(plan));
  const int code = RunWithTemp(temp, {"list", "cards"});
  platform::DisarmStop();
  ASSERT_EQ(code, 0) << err_.str();
  EXPECT_EQ(OutLines().size(), 301u);
  ASSERT_FALSE(spilled.empty());
  for (const std::string& name : spilled) {
    const fs::path folder = fs::path(name).parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(temp)) << name;
    EXPECT_TRUE(folder.filename().string().starts_with(cardtool::kSpillFolderPrefix)) << name;
    EXPECT_EQ(modes[folder.string()], fs::perms::owner_all) << name;
  }
  std::vector<std::string> in_temp;
  for (const auto& entry : fs::directory_iterator(temp)) in_temp.push_back(entry.path().string());
  EXPECT_EQ(in_temp, std::vector<std::string>{held});
  for (const auto& entry : fs::directory_iterator("cards")) {
    EXPECT_NE(entry.path().extension(), ".LRF") << entry.path();
  }
}

}  // namespace
