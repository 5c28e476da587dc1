// The rollback journal: between two saves every change of the protected files
// can be undone, so a crash (here: the engine forgotten with what it held, as
// a killed process leaves it) or an undo brings back every byte of the last
// save, and a save leaves nothing beside the files.
#include "storage/journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/dos_error.h"
#include "storage/file_helpers.h"
#include "storage/io_report.h"
#include "storage/page_pool.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::Recovery;

const std::string kJournal = "CARD.JNL";
const std::vector<std::string> kFiles = {"A.DAT", "B.NDX", "C.DAT"};

using Disk = std::map<std::string, Bytes>;

class Journal : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    storage::StartJournal(kJournal, kFiles);
  }
  void TearDown() override {
    platform::DisarmStop();
    StorageTest::TearDown();
  }

  // Every file in the directory with its bytes.
  Disk OnDisk() const {
    Disk disk;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      disk[entry.path().filename().string()] = FileBytes(entry.path().string());
    }
    return disk;
  }

  // A.DAT of four pages and B.NDX of three, saved; C.DAT does not exist.
  Disk MakeSaved() {
    storage::CreatePageFile("A.DAT");
    storage::CreatePageFile("B.NDX");
    for (int p = 0; p < 4; ++p) storage::WritePage("A.DAT", p, Page(static_cast<std::uint8_t>(1 + p)));
    for (int p = 0; p < 3; ++p) storage::WritePage("B.NDX", p, Page(static_cast<std::uint8_t>(0x20 + p)));
    storage::FlushAllPages();
    return OnDisk();
  }

  // Changes of every kind, some of them on the disk already: pages
  // overwritten (one evicted, one flushed), growth, a file made anew, a file
  // that did not exist, and a page changed only in the pool.
  static void ChangeEverything() {
    storage::SetPoolSize(2);
    storage::WritePage("A.DAT", 1, Page(0x11));
    storage::WritePage("A.DAT", 6, Page(0x16));
    storage::WritePage("A.DAT", 2, Page(0x12));  // evicts page 1
    storage::FlushFilePages("A.DAT");
    storage::CreatePageFile("B.NDX");
    storage::WritePage("B.NDX", 0, Page(0x30));
    storage::CreatePageFile("C.DAT");
    storage::WritePage("C.DAT", 0, Page(0x40));
    storage::FlushFilePages("B.NDX");
    storage::FlushFilePages("C.DAT");
    storage::WritePage("A.DAT", 3, Page(0x13));
  }

  // Forgets the engine as a killed process would, leaving the disk as it is.
  static void Crash() {
    storage::ResetStorageEngine();
    platform::ClearFileFaults();
  }
};

TEST_F(Journal, ACrashOrAnUndoBringsBackEveryByteOfTheLastSave) {
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"crash, then the next start",
       [] {
         Crash();
         EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), Recovery::kRolledBack);
       }},
      {"undo", [] { EXPECT_TRUE(storage::UndoStep()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.path() / "A.DAT");
    std::filesystem::remove_all(dir_.path() / "B.NDX");
    storage::ResetStorageEngine();
    storage::StartJournal(kJournal, kFiles);
    const Disk saved = MakeSaved();
    ASSERT_EQ(saved.size(), 2u);  // nothing but the two files
    ChangeEverything();
    const Disk changed = OnDisk();
    ASSERT_NE(changed.at("A.DAT"), saved.at("A.DAT"));
    ASSERT_TRUE(changed.count(kJournal) && changed.count("C.DAT") && changed.count("CARD.J01"));

    c.end();
    EXPECT_EQ(OnDisk(), saved);
    PageBytes page;
    storage::ReadPage("A.DAT", 3, page);  // the pool starts from the disk again
    EXPECT_EQ(page, Page(4));
  }
}

// A save makes the changes the saved state; a save with nothing changed
// touches no file at all.
TEST_F(Journal, ASaveKeepsTheChangesAndLeavesNothingBeside) {
  MakeSaved();
  ChangeEverything();
  storage::FlushAllPages();
  const Disk saved = OnDisk();
  EXPECT_EQ(saved.size(), 3u);  // A, B and C; no journal, nothing set aside
  EXPECT_EQ(saved.at("A.DAT").size(), 7u * 512);
  Crash();
  EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), Recovery::kClean);
  EXPECT_EQ(OnDisk(), saved);

  storage::StartJournal(kJournal, kFiles);
  PageBytes page;
  storage::ReadPage("A.DAT", 1, page);
  platform::ArmStop({});
  storage::FlushAllPages();
  EXPECT_EQ(platform::FileChangeCount(), 0);
}

// Inside a step a flush writes but saves nothing; the outermost end saves.
TEST_F(Journal, AStepIsSavedAtItsOutermostEndOnly) {
  const Disk saved = MakeSaved();
  storage::BeginStep();
  storage::BeginStep();
  storage::WritePage("A.DAT", 0, Page(0x77));
  storage::FlushAllPages();
  storage::EndStep();
  EXPECT_EQ(DiskPage("A.DAT", 0), Page(0x77));
  EXPECT_TRUE(OnDisk().count(kJournal));
  storage::EndStep();
  EXPECT_FALSE(OnDisk().count(kJournal));
  Crash();
  EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), Recovery::kClean);
  EXPECT_EQ(DiskPage("A.DAT", 0), Page(0x77));
}

// The saved contents are durable in the journal before the page is
// overwritten: when the journal cannot be synced, the page stays as saved.
TEST_F(Journal, APageIsOverwrittenOnlyOnceItsSavedContentsAreSynced) {
  const Disk saved = MakeSaved();
  storage::WritePage("A.DAT", 2, Page(0x99));
  platform::InjectFileFault(platform::FileOp::kSync, kJournal, 1, platform::kDosDeviceWriteFault);
  EXPECT_EQ(ExpectReport([] { storage::FlushFilePages("A.DAT"); }),
            ReportLines(160, "WRITE", kJournal, "WriteToDisk"));
  EXPECT_EQ(FileBytes("A.DAT"), saved.at("A.DAT"));
}

// A failure in the middle of a change halts writing, so nothing half done is
// saved by the exit handlers; a failure while saving does not, so they may
// try the save again.
TEST_F(Journal, AFailureMidChangeHaltsWritingAFailedSaveMayBeTriedAgain) {
  const Disk saved = MakeSaved();
  storage::SetPoolSize(1);
  storage::WritePage("A.DAT", 0, Page(0x50));
  platform::InjectFileFault(platform::FileOp::kWrite, "A.DAT", 1, platform::kDosShortWrite);
  ExpectReport([] { storage::WritePage("A.DAT", 1, Page(0x51)); });  // evicts page 0
  EXPECT_TRUE(storage::JournalHalted());
  storage::FlushAllPages();  // what an exit handler does
  EXPECT_EQ(FileBytes("A.DAT"), saved.at("A.DAT"));
  EXPECT_TRUE(OnDisk().count(kJournal));
  Crash();
  storage::RecoverJournal(kJournal, kFiles);
  EXPECT_EQ(OnDisk(), saved);

  storage::StartJournal(kJournal, kFiles);
  storage::WritePage("A.DAT", 0, Page(0x60));
  platform::InjectFileFault(platform::FileOp::kWrite, "A.DAT", 1, platform::kDosShortWrite);
  ExpectReport([] { storage::FlushAllPages(); });
  EXPECT_FALSE(storage::JournalHalted());
  storage::FlushAllPages();
  EXPECT_FALSE(OnDisk().count(kJournal));
  EXPECT_EQ(DiskPage("A.DAT", 0), Page(0x60));
}

// A journal torn while it was made is deleted unplayed; its records are
// played up to the first that does not check; one that cannot be read, or
// one made for other files, is reported and stays.
TEST_F(Journal, TornJournalsAndJournalsOfOtherFiles) {
  const Disk saved = MakeSaved();
  // Two batches: page 1, then page 2 of A.DAT.
  storage::WritePage("A.DAT", 1, Page(0x81));
  storage::FlushFilePages("A.DAT");
  storage::WritePage("A.DAT", 2, Page(0x82));
  storage::FlushFilePages("A.DAT");
  Crash();
  const Disk crashed = OnDisk();
  const Bytes& journal = crashed.at(kJournal);
  const std::size_t header = journal.size() - 2 * 522;

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    Recovery result;
    PageBytes page1, page2;
  };
  const Case cases[] = {
      {"header cut short", [&](Bytes& b) { b.resize(header - 1); }, Recovery::kTornRemoved, Page(0x81),
       Page(0x82)},
      {"header checksum", [&](Bytes& b) { b[header - 1] ^= 1; }, Recovery::kTornRemoved, Page(0x81),
       Page(0x82)},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, Recovery::kTornRemoved, Page(0x81), Page(0x82)},
      {"second record torn", [](Bytes& b) { b.resize(b.size() - 100); }, Recovery::kRolledBack, Page(2),
       Page(0x82)},
      {"second record's checksum", [](Bytes& b) { b[b.size() - 1] ^= 0x40; }, Recovery::kRolledBack, Page(2),
       Page(0x82)},
      {"first record's bytes", [&](Bytes& b) { b[header + 100] ^= 1; }, Recovery::kRolledBack, Page(0x81),
       Page(0x82)},
      {"whole", [](Bytes&) {}, Recovery::kRolledBack, Page(2), Page(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, bytes] : crashed) WriteFileBytes(name, bytes);
    Bytes damaged = journal;
    c.damage(damaged);
    WriteFileBytes(kJournal, damaged);
    EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), c.result);
    EXPECT_FALSE(OnDisk().count(kJournal));
    EXPECT_EQ(DiskPage("A.DAT", 1), c.page1);
    EXPECT_EQ(DiskPage("A.DAT", 2), c.page2);
  }

  // A journal that cannot be read is no torn one: it is reported and stays.
  WriteFileBytes(kJournal, journal);
  platform::InjectFileFault(platform::FileOp::kRead, kJournal, 3, platform::kDosDeviceReadFault);
  EXPECT_EQ(ExpectReport([&] { storage::RecoverJournal(kJournal, kFiles); }),
            ReportLines(161, "READ", kJournal, "RecoverJournal"));
  EXPECT_TRUE(OnDisk().count(kJournal));
  platform::ClearFileFaults();

  report_.clear();
  const std::vector<std::string> others = {"A.DAT", "X.NDX", "C.DAT"};
  EXPECT_EQ(ExpectReport([&] { storage::RecoverJournal(kJournal, others); }),
            ReportLines(storage::kDamagedJournal, "READ", kJournal, "RecoverJournal"));
  EXPECT_TRUE(OnDisk().count(kJournal));
}

// A journal is played back only when it and every file it would change are
// the user's own regular files: a link planted for one of them (another
// user's doing, in a folder others may write) would turn the play-back onto
// the file it points to. Nothing is changed and the journal stays.
// (Another user's journal: the second-user test of cardtool.)
TEST_F(Journal, AJournalThatWouldWriteThroughALinkIsNotPlayedBack) {
  MakeSaved();
  storage::WritePage("A.DAT", 1, Page(0x81));
  storage::FlushFilePages("A.DAT");
  Crash();
  const Disk crashed = OnDisk();
  EXPECT_EQ(storage::CheckJournal(kJournal, kFiles), storage::JournalCheck::kOwn);
  for (const std::string& planted :
       {kJournal, std::string("A.DAT"), std::string("B.NDX"), std::string("CARD.J02")}) {
    SCOPED_TRACE(planted);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry);
    for (const auto& [name, bytes] : crashed) WriteFileBytes(name, bytes);
    const Bytes victim = planted == "CARD.J02" ? Bytes(512, 0x77) : crashed.at(planted);
    WriteFileBytes("victim", victim);
    std::filesystem::remove(planted);
    std::filesystem::create_symlink("victim", planted);
    EXPECT_EQ(storage::CheckJournal(kJournal, kFiles), storage::JournalCheck::kForeign);
    EXPECT_EQ(ExpectReport([&] { storage::RecoverJournal(kJournal, kFiles); }),
              ReportLines(storage::kForeignJournal, "READ", kJournal, "RecoverJournal"));
    EXPECT_EQ(FileBytes("victim"), victim);
    EXPECT_TRUE(std::filesystem::exists(kJournal));
  }
  std::filesystem::remove(kJournal);
  EXPECT_EQ(storage::CheckJournal(kJournal, kFiles), storage::JournalCheck::kNone);
}

// A crash while a journal is played back leaves it to be played again.
TEST_F(Journal, ACrashDuringRecoveryIsRecoveredFromAgain) {
  const Disk saved = MakeSaved();
  ChangeEverything();
  Crash();
  const Disk crashed = OnDisk();
  platform::ArmStop({});
  storage::RecoverJournal(kJournal, kFiles);
  const std::int64_t changes = platform::FileChangeCount();
  platform::DisarmStop();
  ASSERT_GT(changes, 5);
  for (std::int64_t at = 1; at <= changes; ++at) {
    SCOPED_TRACE(at);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry);
    for (const auto& [name, bytes] : crashed) WriteFileBytes(name, bytes);
    const pid_t child = ::fork();
    if (child == 0) {
      platform::StopPlan plan;
      plan.at = at;
      platform::ArmStop(plan);
      storage::RecoverJournal(kJournal, kFiles);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == platform::kStopExitCode);
    storage::RecoverJournal(kJournal, kFiles);
    EXPECT_EQ(OnDisk(), saved);
  }
}

}  // namespace
}  // namespace storagetest
