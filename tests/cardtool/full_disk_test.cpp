// A full disk never costs the saved cards: cards added until a write fails
// (the eviction of an add, the save itself, the quit), and a cardtool import (of a
// comma-delimited or a vCard file) that runs out of room, end in the I/O error report; after the disk is
// freed and the program starts again the card file verifies clean and holds exactly the last save that
// was done. The disk fills at every write in turn (DOS error 101 from that write on), and once through a
// real file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "cardfile/card_store.h"
#include "cardtool/cardtool_fixture.h"
#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "platform/report_output.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "support/card_file_bytes.h"
#include "support/card_file_fixture.h"

namespace {

using cardfile::CardField;
using testsupport::CardFileBytes;

class FullDisk : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    card_dir_ = dir_.file("cards") + "/";
    std::filesystem::create_directory(card_dir_);
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    cardfile::OpenCardFile();
    for (const char* name : {"ADAMS", "BAKER", "CLARK"}) Add(name);
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    saved_ = testsupport::ReadCardFileBytes();
    Restart();
  }
  void TearDown() override {
    platform::ClearFileFaults();
    platform::SetExitHandler(nullptr);
    cardfile::ProgramFiles().SetProgramDir("");
    CardtoolTest::TearDown();
  }

  static std::int32_t Add(const std::string& last) {
    cardfile::Store().card =
        cardfiletest::MakeCard({{CardField::LastName, last}, {CardField::City, "SALEM"}});
    return cardfile::AddCard();
  }

  // The program starts again on the saved card file, the disk freed.
  static void Restart() {
    platform::ClearFileFaults();
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
  }

  // The card file after a restart: it verifies clean and is `want`.
  void ExpectCardFile(const CardFileBytes& want) {
    Restart();
    EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str() << err_.str();
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    EXPECT_TRUE(testsupport::ReadCardFileBytes() == want);
    EXPECT_EQ(testsupport::StrayFiles(card_dir_), std::vector<std::string>{});
  }

  void PutBack(const CardFileBytes& bytes) {
    const std::vector<std::string> names = cardfile::CardFileParts();
    for (std::size_t i = 0; i < names.size(); ++i) cardfiletest::WriteText(names[i], *bytes[i]);
  }

  std::string card_dir_;
  CardFileBytes saved_;
};

// F10 five times with a pool small enough to evict, Ctrl+S, then the quit;
// the disk is full from the n-th write on. The exit handler closes the card
// file as Shutdown does. Whatever fails, no save is lost: a failure before
// Ctrl+S was done leaves the last save, one after it (the files brought up
// to date at the quit) the save that Ctrl+S made.
TEST_F(FullDisk, AddingCardsUntilAWriteFailsLosesNoSavedCard) {
  const auto run = [this](int failing_write, bool* saved) {
    PutBack(saved_);
    Restart();
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    storage::SetMaxOpenFiles(10);
    cardfile::OpenCardFile();
    storage::SetPoolSize(8);
    platform::SetExitHandler([] {
      cardfile::CloseCardFile();
      storage::CloseAllFiles();
    });
    if (failing_write > 0)
      platform::InjectFileFault(platform::FileOp::kWrite, "", failing_write, platform::kDosShortWrite, true);
    platform::ArmStop({});                                      // counting only: the syncs are not waited for
    platform::SetReportOutput([](std::string_view) {}, [] {});  // nor a key after the report
    bool failed = false;
    try {
      for (const char* name : {"DAVIS", "EVANS", "FRANK", "GRANT", "HOWARD"}) Add(name);
      cardfile::SaveToDisk();
      *saved = true;
      cardfile::CloseCardFile();
      storage::CloseAllFiles();
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
      failed = true;
    }
    platform::DisarmStop();
    platform::SetReportOutput(nullptr, nullptr);
    platform::SetExitHandler(nullptr);
    return failed;
  };
  bool saved = false;
  ASSERT_FALSE(run(0, &saved));
  const CardFileBytes added = testsupport::ReadCardFileBytes();
  ASSERT_NE(added, saved_);
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("the disk full from write " + std::to_string(n));
    saved = false;
    if (!run(n, &saved)) {
      ExpectCardFile(added);
      break;
    }
    ++failures;
    ExpectCardFile(saved ? added : saved_);
    if (HasFailure()) return;
  }
  EXPECT_GT(failures, 40);  // every write of the adds, of the save and of the quit
  std::printf("adds and a save on a full disk: %d writes failed in turn\n", failures);
}

// A write or a sync that fails at any point of cardtool import or reindex
// (once, or from then on: DOS 101 for a write, 160 for a sync) ends the
// command with exit code 1 and the card file as before it; a command that
// ends with 0 has its work on the disk. A power cut right after the command
// changes neither (every write not synced is undone). The reindex writes
// the indexes anew, each set aside first.
TEST_F(FullDisk, AFailedWriteOrSyncAnywhereInACommandLeavesTheCardFileOrItsWork) {
  std::ofstream(dir_.file("four.csv"), std::ios::binary)
      << "\"davis\",\"\",\"\",\"\",\"\",\"boston\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
         "\"evans\",\"\",\"acme\",\"\",\"\",\"salem\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  const std::vector<std::vector<std::string>> commands = {{"import", "four.csv", card_dir_},
                                                          {"reindex", card_dir_}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE("cardtool " + command[0]);
    std::map<platform::FileOp, int> ops;
    PutBack(saved_);
    Restart();
    platform::StopPlan counting;
    counting.observe = [&](const platform::FileChange& change) { ++ops[change.op]; };
    platform::ArmStop(std::move(counting));
    ASSERT_EQ(Run(command), 0) << err_.str();
    platform::DisarmStop();
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    const CardFileBytes done = testsupport::ReadCardFileBytes();
    if (command[0] == "import") {
      ASSERT_NE(done, saved_);
    }
    for (const platform::FileOp op : {platform::FileOp::kWrite, platform::FileOp::kSync}) {
      for (const bool lasting : {false, true}) {
        int failed = 0;
        for (int n = 1; n <= ops[op]; ++n) {
          SCOPED_TRACE(std::string(op == platform::FileOp::kSync ? "sync " : "write ") + std::to_string(n) +
                       (lasting ? ", lasting" : ""));
          PutBack(saved_);
          Restart();
          platform::StopPlan plan;
          plan.lose_unsynced = [](const std::string&) { return true; };
          platform::ArmStop(std::move(plan));
          platform::InjectFileFault(
              op, "", n,
              op == platform::FileOp::kSync ? platform::kDosDeviceWriteFault : platform::kDosShortWrite,
              lasting);
          const int code = Run(command);
          platform::LoseUnsyncedIn([](const std::string& name) { return name; });
          platform::DisarmStop();
          EXPECT_TRUE(code == 0 || code == 1) << code;
          ExpectCardFile(code == 0 ? done : saved_);
          if (HasFailure()) return;
          failed += code == 1 ? 1 : 0;
        }
        EXPECT_GT(failed, 0);
      }
    }
  }
}

TEST_F(FullDisk, AnImportThatRunsOutOfRoomImportsNothing) {
  std::ofstream csv(dir_.file("in.csv"), std::ios::binary);
  std::ofstream vcf(dir_.file("in.vcf"), std::ios::binary);
  for (const char* name : {"davis", "evans", "frank", "grant"}) {
    csv << "\"" << name << "\",\"\",\"\",\"\",\"\",\"boston\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
    vcf << "BEGIN:VCARD\r\nVERSION:4.0\r\nN:" << name << ";;;;\r\nADR:;;;Boston;;;\r\nEND:VCARD\r\n";
  }
  csv.close();
  vcf.close();
  // Both kinds of import file go through the same import step.
  for (const char* file : {"in.csv", "in.vcf"}) {
    SCOPED_TRACE(file);
    int failures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("the disk full from write " + std::to_string(n));
      PutBack(saved_);
      Restart();
      platform::InjectFileFault(platform::FileOp::kWrite, "", n, platform::kDosShortWrite, true);
      const int code = Run({"import", file, card_dir_});
      if (code == 0) {
        cardfile::ProgramFiles().SetProgramDir(card_dir_);
        const CardFileBytes imported = testsupport::ReadCardFileBytes();
        ASSERT_NE(imported, saved_);
        ExpectCardFile(imported);
        break;
      }
      ++failures;
      EXPECT_EQ(code, 1);
      // The backup that cannot be written, or the I/O error report.
      const bool reported = err_.str().find("Catestrophic I/O error --->> 101") != std::string::npos ||
                            err_.str() == "*** Backup failed *** (DOS error 101)\n";
      EXPECT_TRUE(reported) << err_.str();
      ExpectCardFile(saved_);
      if (HasFailure()) return;
    }
    EXPECT_GT(failures, 40);
    std::printf("an import of %s on a full disk: %d writes failed in turn\n", file, failures);
  }

  // A real limit: no file of this process may grow past 6 KiB (the journal
  // included), so the rebuilt indexes cannot be written.
  std::ofstream more(dir_.file("more.csv"), std::ios::binary);
  for (int i = 0; i < 120; ++i) {
    more << "\"name" << i << "\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  }
  more.close();
  PutBack(saved_);
  Restart();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead (EFBIG)
    rlimit limit{6 * 1024, 6 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(Run({"import", "more.csv", card_dir_}));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ExpectCardFile(saved_);
}

}  // namespace
