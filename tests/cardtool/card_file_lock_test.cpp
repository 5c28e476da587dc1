// cardtool and the card file's lock: a command that changes the card file
// needs it alone, one that reads it shares it with readers; a card file in
// use is left untouched with exit code 1. Every command first puts back what
// a crash left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "cardfile/card_store.h"
#include "cardtool/cardtool_fixture.h"
#include "platform/file_lock.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "support/card_file_bytes.h"
#include "support/card_file_fixture.h"

namespace {

namespace fs = std::filesystem;
using cardfile::CardField;
using platform::LockKind;

class CardFileLock : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    card_dir_ = dir_.file("cards") + "/";
    fs::create_directory(card_dir_);
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    cardfile::OpenCardFile();
    for (const char* name : {"ADAMS", "BAKER"}) {
      cardfile::Store().card = cardfiletest::MakeCard({{CardField::LastName, name}});
      cardfile::AddCard();
    }
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    saved_ = testsupport::ReadCardFileBytes();
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfiletest::WriteText("in.csv",
                            "\"clark\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    cardfiletest::WriteText("in.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Clark;;;;\r\nEND:VCARD\r\n");
  }
  void TearDown() override {
    cardfile::ProgramFiles().SetProgramDir("");
    CardtoolTest::TearDown();
  }
  testsupport::CardFileBytes Bytes() {
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    return testsupport::ReadCardFileBytes();
  }
  std::string card_dir_;
  testsupport::CardFileBytes saved_;
};

TEST_F(CardFileLock, AWriterNeedsItAloneAReaderSharesIt) {
  struct Case {
    LockKind held;  // by another program: rizo3, or another cardtool
    std::vector<std::string> command;
    int code;
  };
  const std::string index = card_dir_ + "LNAME.NDX";
  const std::vector<std::vector<std::string>> writers = {
      {"import", "in.csv", card_dir_}, {"import", "in.vcf", card_dir_}, {"reindex", card_dir_}};
  const std::vector<std::vector<std::string>> readers = {
      {"verify", card_dir_}, {"list", card_dir_}, {"export", card_dir_}, {"export", card_dir_, "--vcard"},
      {"dump", index},       {"verify", index}};
  std::vector<Case> cases;
  for (const auto& command : writers) {
    cases.push_back({LockKind::kExclusive, command, 1});
    cases.push_back({LockKind::kShared, command, 1});
  }
  for (const auto& command : readers) {
    cases.push_back({LockKind::kExclusive, command, 1});
    cases.push_back({LockKind::kShared, command, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + c.command[1] +
                 (c.held == LockKind::kShared ? " beside a reader" : " beside a writer"));
    platform::DirectoryLock other;
    ASSERT_EQ(other.Take(card_dir_, c.held), platform::LockResult::kTaken);
    EXPECT_EQ(Run(c.command), c.code) << err_.str();
    if (c.code == 1) {
      EXPECT_EQ(err_.str(),
                "cardtool: " + card_dir_ +
                    ": the card file is in use by another program (only one may change it at a time)\n");
      EXPECT_EQ(out_.str(), "");
    }
    EXPECT_TRUE(Bytes() == saved_);
  }
}

// A crash left changes not saved: whatever command comes next puts the card
// file back as it was at its last save before it reads anything.
TEST_F(CardFileLock, EveryCommandFirstPutsBackWhatACrashLeft) {
  const std::vector<std::vector<std::string>> commands = {
      {"verify", card_dir_},          {"list", card_dir_},
      {"export", card_dir_},          {"dump", card_dir_ + "CARD.DAT"},
      {"reindex", card_dir_},         {"import", "in.csv", card_dir_},
      {"import", "in.vcf", card_dir_}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    cardfile::OpenCardFile();
    storage::SetPoolSize(3);
    cardfile::ReadCard(1);
    cardfile::DeleteCard(1);
    storage::FlushFilePages(cardfile::FileName(cardfile::FileId::CardDat));
    ASSERT_FALSE(Bytes() == saved_);
    storage::ResetStorageEngine();  // the crash
    cardfile::ResetCardStore();

    EXPECT_NE(Run(command), 1) << err_.str();
    EXPECT_EQ(
        err_.str().substr(0, err_.str().find('\n') + 1),
        "cardtool: " + card_dir_ +
            ": the card file was put back as it was at its last save (a run had ended before saving)\n");
    if (command[0] == "reindex" || command[0] == "import") {
      EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();
    } else {
      EXPECT_TRUE(Bytes() == saved_);
    }
    if (command[0] == "list" || command[0] == "export") {
      EXPECT_NE(out_.str().find("ADAMS"), std::string::npos) << out_.str();  // the card the crash deleted
    }
  }
}

}  // namespace
