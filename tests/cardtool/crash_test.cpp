// Proof that no crash damages the card file: a scenario of card changes
// (add, change, tag, delete, cardtool imports of a comma-delimited and of a
// vCard file, each with its rebuild, a reindex; and adds with the journal
// emptied after every save) is stopped at every change it makes to any file. After each stop the card
// file must pass cardtool verify (which first puts back what the crash left)
// and hold exactly the sixteen files of the last completed save, or of the
// save under way when the stop came after its last change.
//
// Two ways to stop. The scenario runs once and, before each change, a copy
// of its directory is taken as a stop there would leave it: the files as
// they are, the torn first half of a write, and in two more rounds what a
// power cut loses on top (the writes not yet synced of the journal, or of
// every file); every copy is then checked. And as a cross-check the scenario
// runs in child processes that really end (_exit) at a change, for every
// k-th change: RIZO3_CRASH_STRIDE=k, 13 unless set (1 tries them all).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "cardtool/cardtool.h"
#include "platform/file_fault.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/journal.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "support/card_file_bytes.h"
#include "support/card_file_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cardfile::CardField;
using testsupport::CardFileBytes;

// Small enough that pages are evicted between saves.
constexpr std::uint16_t kPoolPages = 12;

struct SavePoint {
  std::int64_t changes;  // the changes counted when the save had ended
  CardFileBytes bytes;
};

int Cardtool(std::vector<std::string> words) {
  words.insert(words.begin(), "cardtool");
  std::ostringstream out, err;
  return cardtool::RunCardtool(words, out, err);
}

void OpenCards(const std::string& dir) {
  cardfile::ProgramFiles().SetProgramDir(dir);
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  storage::SetMaxOpenFiles(10);
  cardfile::OpenCardFile();
  storage::SetPoolSize(kPoolPages);
  storage::SetWriteThrough(false);
}

std::int32_t Add(const cardfiletest::Fields& fields) {
  cardfile::Store().card = cardfiletest::MakeCard(fields);
  return cardfile::AddCard();
}

// The scenario; after each save point `saved` is told (the reference run
// takes the bytes there).
void RunScenario(const std::string& dir, const std::string& csv, const std::string& vcf,
                 const std::function<void()>& saved) {
  cardfile::CardStore& store = cardfile::Store();
  OpenCards(dir);  // a first start: the empty card file is saved at once
  saved();
  const std::int32_t adams = Add({{CardField::LastName, "ADAMS"}, {CardField::City, "BOSTON"}});
  const std::int32_t baker = Add({{CardField::LastName, "BAKER"}, {CardField::Company, "ACME"}});
  const std::int32_t clark = Add({{CardField::LastName, "CLARK"}, {CardField::Note1, "GOLF"}});
  Add({{CardField::LastName, "DAVIS"}, {CardField::Phone, "5551234"}});
  cardfile::SaveToDisk();
  saved();
  cardfile::ReadCard(baker);
  store.old_card = store.card;
  store.card.Set(CardField::City, "SALEM");
  store.CurrentRecNo = baker;
  cardfile::ChangeCard();
  cardfile::ReadCard(adams);
  cardfile::SetCardTag(adams, "1");
  cardfile::SaveToDisk();
  saved();
  cardfile::ReadCard(clark);
  cardfile::DeleteCard(clark);
  Add({{CardField::LastName, "EVANS"}});  // takes the freed number
  cardfile::CloseCardFile();              // quitting
  storage::CloseAllFiles();
  saved();
  EXPECT_EQ(Cardtool({"import", csv, dir}), 0);
  saved();
  EXPECT_EQ(Cardtool({"import", vcf, dir}), 0);
  saved();
  OpenCards(dir);
  cardfile::BuildBrowseList();
  std::vector<std::int32_t> all;
  for (std::int32_t r = storage::FirstInList(store.browse_list); r != 0;
       r = storage::NextInList(store.browse_list)) {
    all.push_back(r);
  }
  for (std::int32_t r : all) {
    cardfile::ReadCard(r);
    cardfile::SetCardTag(r, "1");
  }
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  saved();
  Cardtool({"reindex", dir});
  saved();
}

// Enough cards added between two saves, through the small pool, that the
// indexes' leaves split and their bitmaps move up the files (writes the
// pool may owe until a flush or a replacement makes them), then closed.
void RunAddsScenario(const std::string& dir, const std::function<void()>& saved) {
  OpenCards(dir);
  saved();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      const std::string n = std::to_string(round * 100 + i);
      Add({{CardField::LastName, "NAME" + n},
           {CardField::Company, "COMPANY NUMBER " + n},
           {CardField::Address1, n + " MAIN STREET"},
           {CardField::Note1, "NOTE " + n}});
    }
    if (round == 0) {
      cardfile::SaveToDisk();
      saved();
    }
  }
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  saved();
}

struct Mode {
  const char* name;
  bool tear;
  bool lose_journal;  // a power cut loses the journal's unsynced writes
  bool lose_all;      // ... or every file's
};

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(root_.path());
    platform::SetReportOutput([](std::string_view) {}, [] {});
    card_dir_ = root_.file("cards") + "/";
    copies_ = root_.file("copies") + "/";
    csv_ = root_.file("in.csv");
    std::ofstream(csv_, std::ios::binary)
        << "\"frank\",\"fay\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
           "\"grant\",\"gil\",\"acme\",\"\",\"\",\"salem\",\"ma\",\"01970\",\"\",\"\",\"\",\"\",\"b\"\r\n";
    vcf_ = root_.file("in.vcf");
    std::ofstream(vcf_, std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Hill;Hal;;;\r\nORG:Acme\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Irwin;Ida;;;\r\nADR:;;1 Main St;Salem;MA;01970;\r\n"
           "TEL:555-1234\r\nCATEGORIES:golf\r\nEND:VCARD\r\n";
    const char* stride = std::getenv("RIZO3_CRASH_STRIDE");
    stride_ = stride ? std::max(1, std::atoi(stride)) : 13;
  }
  void TearDown() override {
    platform::DisarmStop();
    storage::SetJournalEmptyBytes(0);
    platform::SetReportOutput(nullptr, nullptr);
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::ProgramFiles().SetProgramDir("");
    cwd_.reset();
  }

  void Scenario(const std::function<void()>& saved) {
    if (adds_) {
      RunAddsScenario(card_dir_, saved);
    } else {
      RunScenario(card_dir_, csv_, vcf_, saved);
    }
  }

  static void Fresh(const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  static std::function<bool(const std::string&)> Losing(const Mode& mode, const std::string& dir) {
    const std::string journal = dir + std::string(cardfile::kJournalBareName);
    if (mode.lose_journal) return [journal](const std::string& name) { return name == journal; };
    if (mode.lose_all) return [dir](const std::string& name) { return name.starts_with(dir); };
    return {};
  }

  // Runs the scenario once, counting changes, with `plan` armed: its save
  // points, the first being the empty directory and the last one past the
  // end.
  std::vector<SavePoint> SaveObservingRun(platform::StopPlan plan) {
    Fresh(card_dir_);
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    std::vector<SavePoint> saves{{0, testsupport::ReadCardFileBytes()}};
    platform::ArmStop(std::move(plan));
    const std::function<void()> on_save = [&] {
      cardfile::ProgramFiles().SetProgramDir(card_dir_);
      saves.push_back({platform::FileChangeCount(), testsupport::ReadCardFileBytes()});
    };
    Scenario(on_save);
    saves.push_back({platform::FileChangeCount() + 1, saves.back().bytes});
    platform::DisarmStop();
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    return saves;
  }

  // What a stop before change `at` left in `dir` must be one of the two
  // saves around it, and verify clean. Counts which.
  void Check(const std::string& dir, std::int64_t at, const std::vector<SavePoint>& saves) {
    SCOPED_TRACE("stopped at change " + std::to_string(at));
    std::size_t last = 0;
    while (saves[last + 1].changes < at) ++last;
    std::ostringstream out, err;
    std::vector<std::string> words = {"cardtool", "verify", dir};
    // It puts back what the stop left first. (Armed only to count, which
    // spares the disk the syncs: this run is not the one stopped.)
    platform::ArmStop({});
    const int verified = cardtool::RunCardtool(words, out, err);
    platform::DisarmStop();
    cardfile::ProgramFiles().SetProgramDir(dir);
    const CardFileBytes bytes = testsupport::ReadCardFileBytes();
    if (bytes != saves[0].bytes) {  // before the first save there is no card file to verify
      ASSERT_EQ(verified, 0) << out.str() << err.str();
    }
    if (bytes == saves[last].bytes) {
      ++at_last_;
    } else {
      ASSERT_TRUE(bytes == saves[last + 1].bytes) << "neither the last save nor the next";
      ++at_next_;
    }
    EXPECT_EQ(testsupport::StrayFiles(dir), std::vector<std::string>{});
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
  }

  // Every change: the run takes a copy of the directory as a stop there
  // would leave it, then each copy is checked.
  void EveryChangeCopied(const Mode& mode) {
    std::int64_t copies = 0;
    at_last_ = at_next_ = 0;
    platform::StopPlan plan;
    plan.lose_unsynced = Losing(mode, card_dir_);
    plan.observe = [&](const platform::FileChange& change) {
      const std::string copy = copies_ + std::to_string(platform::FileChangeCount()) + "/";
      Fresh(copy);
      for (const auto& entry : fs::directory_iterator(card_dir_))
        fs::copy_file(entry.path(), copy + entry.path().filename().string());
      const std::string bare = change.name.starts_with(card_dir_) ? change.name.substr(card_dir_.size()) : "";
      if (mode.tear && change.op == platform::FileOp::kWrite && !bare.empty()) {
        std::fstream torn(copy + bare, std::ios::in | std::ios::out | std::ios::binary);
        torn.seekp(change.offset);
        torn.write(static_cast<const char*>(change.bytes), static_cast<std::streamsize>(change.size / 2));
      }
      platform::LoseUnsyncedIn([&](const std::string& name) {
        return name.starts_with(card_dir_) ? copy + name.substr(card_dir_.size()) : std::string();
      });
      ++copies;
    };
    const std::vector<SavePoint> saves = SaveObservingRun(std::move(plan));
    ASSERT_GT(copies, 100);
    for (std::int64_t at = 1; at <= copies; ++at) {
      const std::string copy = copies_ + std::to_string(at) + "/";
      Check(copy, at, saves);
      if (HasFatalFailure()) return;
      fs::remove_all(copy);
    }
    std::printf("%s: %lld stops, %d at the last save, %d at the next\n", mode.name,
                static_cast<long long>(copies), at_last_, at_next_);
  }

  testsupport::TempDir root_;
  std::string card_dir_, copies_, csv_, vcf_;
  int stride_ = 13;
  bool adds_ = false;  // RunAddsScenario instead of RunScenario
  int at_last_ = 0, at_next_ = 0;

 private:
  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
};

TEST_F(CrashTest, AKillAtAnyChangeLeavesTheLastSave) { EveryChangeCopied({"kill", true, false, false}); }

TEST_F(CrashTest, APowerCutLosingTheJournalsUnsyncedWritesLeavesTheLastSave) {
  EveryChangeCopied({"power cut, journal", false, true, false});
}

TEST_F(CrashTest, APowerCutLosingEveryUnsyncedWriteLeavesTheLastSave) {
  EveryChangeCopied({"power cut, every file", true, false, true});
}

TEST_F(CrashTest, AStopWhileAddsMoveTheIndexesBitmapsLeavesTheLastSave) {
  adds_ = true;
  EveryChangeCopied({"adds, kill", true, false, false});
  EveryChangeCopied({"adds, power cut, every file", true, false, true});
}

// The journal emptied after every save (the files synced in place, its header
// written anew): a stop inside that leaves the save it made, or the last.
TEST_F(CrashTest, AStopWhileTheJournalIsEmptiedLeavesTheLastSave) {
  adds_ = true;
  storage::SetJournalEmptyBytes(1);
  EveryChangeCopied({"emptying, kill", true, false, false});
  EveryChangeCopied({"emptying, power cut, every file", true, false, true});
  storage::SetJournalEmptyBytes(0);
}

// The same through processes that really end at a change.
TEST_F(CrashTest, AProcessEndedAtAChangeLeavesTheLastSave) {
  const std::vector<SavePoint> saves = SaveObservingRun({});
  const std::int64_t changes = saves[saves.size() - 2].changes;
  int tried = 0;
  for (std::int64_t at = 1; at <= changes; at += stride_) {
    Fresh(card_dir_);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      platform::StopPlan plan;
      plan.at = at;
      platform::ArmStop(plan);
      Scenario([] {});
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == platform::kStopExitCode) << "change " << at;
    Check(card_dir_, at, saves);
    if (HasFatalFailure()) return;
    ++tried;
  }
  std::printf("processes ended: %d stops of %lld changes, %d at the last save, %d at the next\n", tried,
              static_cast<long long>(changes), at_last_, at_next_);
}

}  // namespace
