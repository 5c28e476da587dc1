// A full disk never costs the saved cards: cards added until a write fails
// (the eviction of an add, or the save itself), and a cardtool import (of a
// comma-delimited or a vCard file) that runs out of room, end in the I/O error report; after the disk is
// freed and the program starts again the card file verifies clean and holds exactly the last save. The disk
// fills at every write in turn (DOS error 101 from that write on), and once through a real file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cardfile/card_store.h"
#include "cardtool/cardtool_fixture.h"
#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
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

// F10 five times with a pool small enough to evict, then Ctrl+S; the disk is
// full from the n-th write on. The exit handler closes the card file as
// Shutdown does.
TEST_F(FullDisk, AddingCardsUntilAWriteFailsLosesNoSavedCard) {
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("the disk full from write " + std::to_string(n));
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
    platform::InjectFileFault(platform::FileOp::kWrite, "", n, platform::kDosShortWrite, true);
    bool failed = false;
    try {
      for (const char* name : {"DAVIS", "EVANS", "FRANK", "GRANT", "HOWARD"}) Add(name);
      cardfile::SaveToDisk();
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
      failed = true;
    }
    platform::SetExitHandler(nullptr);
    if (!failed) {
      cardfile::CloseCardFile();
      storage::CloseAllFiles();
      const CardFileBytes added = testsupport::ReadCardFileBytes();
      ExpectCardFile(added);
      ASSERT_NE(added, saved_);
      break;
    }
    ++failures;
    ExpectCardFile(saved_);
    if (HasFailure()) return;
  }
  EXPECT_GT(failures, 40);  // every write of the adds and of the save
  std::printf("adds and a save on a full disk: %d writes failed in turn\n", failures);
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
