// The journal: a save is one sync of the journal; between two saves every
// change of the protected files on the disk can be taken back; so a crash
// (here: the engine forgotten with what it held, as a killed process leaves
// it) or an undo brings back every byte of the last save, and closing leaves
// nothing beside the files.
#include "storage/journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/dos_error.h"
#include "storage/byte_order.h"
#include "storage/file_helpers.h"
#include "storage/io_report.h"
#include "storage/journal_format.h"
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
  // The same without the journal, which is there while the files are
  // protected.
  Disk Files() const {
    Disk disk = OnDisk();
    disk.erase(kJournal);
    return disk;
  }

  // A.DAT of four pages and B.NDX of three, saved; C.DAT does not exist.
  Disk MakeSaved() {
    storage::CreatePageFile("A.DAT");
    storage::CreatePageFile("B.NDX");
    for (int p = 0; p < 4; ++p) storage::WritePage("A.DAT", p, Page(static_cast<std::uint8_t>(1 + p)));
    for (int p = 0; p < 3; ++p) storage::WritePage("B.NDX", p, Page(static_cast<std::uint8_t>(0x20 + p)));
    storage::FlushAllPages();
    return Files();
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

  // What a power cut right now would leave of the files in `copy` (every
  // write not synced undone): the next start there must find `want`.
  void ExpectAfterPowerCut(const Disk& want, Recovery recovery) {
    const Disk now = OnDisk();
    const std::filesystem::path copy = dir_.path() / "cut";
    std::filesystem::create_directory(copy);
    for (const auto& [name, bytes] : now) WriteFileBytes((copy / name).string(), bytes);
    platform::LoseUnsyncedIn([&](const std::string& name) { return (copy / name).string(); });
    std::vector<std::string> names;
    for (const std::string& name : kFiles) names.push_back("cut/" + name);
    EXPECT_EQ(storage::RecoverJournal("cut/" + kJournal, names), recovery);
    Disk left;
    for (const auto& entry : std::filesystem::directory_iterator(copy)) {
      left[entry.path().filename().string()] = FileBytes(entry.path().string());
    }
    EXPECT_EQ(left, want);
    std::filesystem::remove_all(copy);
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
    EXPECT_EQ(Files(), saved);
    PageBytes page;
    storage::ReadPage("A.DAT", 3, page);  // the pool starts from the disk again
    EXPECT_EQ(page, Page(4));
  }
}

// A save is one write and one sync of the journal; the pages then go to the
// files in place. A crash after it finds the save (the journal writes it into
// the files again), a save with nothing changed touches no file, and closing
// leaves the files alone.
TEST_F(Journal, ASaveIsOneSyncOfTheJournal) {
  MakeSaved();
  storage::WritePage("A.DAT", 1, Page(0x51));
  storage::WritePage("A.DAT", 4, Page(0x54));  // growth
  storage::WritePage("B.NDX", 1, Page(0x61));
  std::vector<std::string> syncs;
  platform::StopPlan plan;
  plan.observe = [&](const platform::FileChange& change) {
    if (change.op == platform::FileOp::kSync) syncs.push_back(change.name);
  };
  platform::ArmStop(std::move(plan));
  ASSERT_FALSE(storage::SaveAllPages());
  EXPECT_EQ(syncs, std::vector<std::string>{kJournal});
  const Disk saved = Files();
  EXPECT_EQ(DiskPage("A.DAT", 1), Page(0x51));
  EXPECT_EQ(DiskPage("A.DAT", 4), Page(0x54));
  EXPECT_EQ(DiskPage("B.NDX", 1), Page(0x61));
  PageBytes page;
  storage::ReadPage("A.DAT", 1, page);
  platform::DisarmStop();
  platform::ArmStop({});
  ASSERT_FALSE(storage::SaveAllPages());
  EXPECT_EQ(platform::FileChangeCount(), 0);
  platform::DisarmStop();

  Crash();
  EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), Recovery::kReplayed);
  EXPECT_EQ(OnDisk(), saved);

  storage::StartJournal(kJournal, kFiles);
  storage::WritePage("A.DAT", 2, Page(0x52));
  ASSERT_FALSE(storage::CloseJournal());
  const Disk closed = OnDisk();
  EXPECT_EQ(closed.size(), 2u);  // no journal, nothing set aside
  EXPECT_EQ(closed.at("A.DAT").size(), 5u * 512);
  EXPECT_EQ(DiskPage("A.DAT", 2), Page(0x52));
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
  {
    const Disk now = OnDisk();
    const std::filesystem::path copy = dir_.path() / "copy";
    std::filesystem::create_directory(copy);
    for (const auto& [name, bytes] : now) WriteFileBytes((copy / name).string(), bytes);
    std::vector<std::string> names;
    for (const std::string& name : kFiles) names.push_back("copy/" + name);
    EXPECT_EQ(storage::RecoverJournal("copy/" + kJournal, names), Recovery::kRolledBack);
    EXPECT_EQ(DiskPage("copy/A.DAT", 0), Page(1));
    std::filesystem::remove_all(copy);
  }
  storage::EndStep();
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
// saved by the exit handlers: the next start finds the last save.
TEST_F(Journal, AFailureMidChangeHaltsWriting) {
  const Disk saved = MakeSaved();
  storage::SetPoolSize(1);
  storage::WritePage("A.DAT", 0, Page(0x50));
  platform::InjectFileFault(platform::FileOp::kWrite, "A.DAT", 1, platform::kDosShortWrite);
  ExpectReport([] { storage::WritePage("A.DAT", 1, Page(0x51)); });  // evicts page 0
  EXPECT_TRUE(storage::JournalHalted());
  const storage::SaveFailure failure = storage::SaveAllPages();  // what an exit handler does
  EXPECT_TRUE(failure && failure.reported);
  report_.clear();
  storage::FlushAllPages();
  EXPECT_TRUE(report_.empty());  // told once
  EXPECT_EQ(FileBytes("A.DAT"), saved.at("A.DAT"));
  EXPECT_TRUE(OnDisk().count(kJournal));
  Crash();
  storage::RecoverJournal(kJournal, kFiles);
  EXPECT_EQ(OnDisk(), saved);
}

// A save whose write or sync of the journal fails has failed: the pages stay
// changed in the pool and the files as saved, and the next save writes it
// all anew. (Linux may drop what a failed sync did not make durable while the
// next sync reports nothing: here every write not synced is undone after the
// failure, so a save that only synced again would be lost.)
TEST_F(Journal, AFailedSaveIsNeverTriedAgainAsIfItHadWorked) {
  const struct {
    platform::FileOp op;
    int code;
  } cases[] = {{platform::FileOp::kWrite, platform::kDosShortWrite},
               {platform::FileOp::kSync, platform::kDosDeviceWriteFault}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    storage::StopJournal();
    storage::ResetStorageEngine();
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry);
    storage::StartJournal(kJournal, kFiles);
    const Disk saved = MakeSaved();
    storage::WritePage("A.DAT", 1, Page(0x71));
    storage::WritePage("B.NDX", 3, Page(0x73));
    platform::StopPlan plan;
    plan.lose_unsynced = [](const std::string&) { return true; };
    platform::ArmStop(std::move(plan));
    platform::InjectFileFault(c.op, kJournal, 1, c.code);
    const storage::SaveFailure failure = storage::SaveAllPages();
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.file, kJournal);
    EXPECT_FALSE(failure.saved || failure.reported);
    platform::LoseUnsyncedIn([](const std::string& name) { return name; });
    EXPECT_TRUE(storage::PageChanged("A.DAT", 1));
    EXPECT_EQ(Files(), saved);
    ExpectAfterPowerCut(saved, Recovery::kClean);

    ASSERT_FALSE(storage::SaveAllPages());
    EXPECT_FALSE(storage::PageChanged("A.DAT", 1));
    const Disk second = Files();
    EXPECT_EQ(DiskPage("B.NDX", 3), Page(0x73));
    ExpectAfterPowerCut(second, Recovery::kRolledBack);  // the writes in place were lost
    platform::DisarmStop();
  }
}

// A commit's page that cannot be written in place after the commit stays
// changed in the pool; the save stands, and since the files are behind it
// the journal is not emptied in this run but left for the next start.
TEST_F(Journal, APageACommitCannotWriteInPlaceLeavesTheJournalForTheNextStart) {
  MakeSaved();
  storage::WritePage("A.DAT", 1, Page(0x81));
  storage::WritePage("A.DAT", 2, Page(0x82));
  platform::InjectFileFault(platform::FileOp::kWrite, "A.DAT", 1, platform::kDosShortWrite);
  EXPECT_FALSE(storage::SaveAllPages());
  EXPECT_TRUE(report_.empty());
  EXPECT_TRUE(storage::PageChanged("A.DAT", 1));
  const storage::SaveFailure failure = storage::CloseJournal();
  EXPECT_TRUE(failure && failure.saved);
  EXPECT_TRUE(OnDisk().count(kJournal));
  Crash();
  // (The close's save wrote the pages again, but the journal stays all the same.)
  EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), Recovery::kReplayed);
  EXPECT_EQ(DiskPage("A.DAT", 1), Page(0x81));
  EXPECT_EQ(DiskPage("A.DAT", 2), Page(0x82));
}

// A journal whose header does not check is deleted unplayed; records are
// played up to the first that does not check (each checksum covers the one
// before, so nothing after a damaged record counts, and a commit torn was
// not made); a journal of the earlier format is still played back; one that
// cannot be read, or one made for other files, is reported and stays.
TEST_F(Journal, TornJournalsAndJournalsOfOtherFiles) {
  MakeSaved();
  // A commit of page 1, then page 2 written in place after it: header,
  // [new page 1][commit], [new page 2][saved page 2].
  storage::WritePage("A.DAT", 1, Page(0x81));
  ASSERT_FALSE(storage::SaveAllPages());
  storage::WritePage("A.DAT", 2, Page(0x82));
  storage::FlushFilePages("A.DAT");
  Crash();
  const Disk crashed = OnDisk();
  // The records end where the zeros of the room a commit takes begin.
  const Bytes& journal = crashed.at(kJournal);
  const std::size_t commit = storage::kRecordHeadSize + 3 * 8 + storage::kJournalCrcSize;
  const std::size_t header = storage::JournalHeaderLength(journal);
  const std::size_t second = header + storage::kPageRecordSize + commit;
  const std::size_t end = second + 2 * storage::kPageRecordSize;
  ASSERT_GT(journal.size(), end);

  struct Case {
    const char* name;
    std::function<void(Bytes&, Disk&)> damage;
    Recovery result;
    PageBytes page1, page2;
  };
  const Case cases[] = {
      {"header cut short", [&](Bytes& b, Disk&) { b.resize(header - 1); }, Recovery::kTornRemoved, Page(0x81),
       Page(0x82)},
      {"header checksum", [&](Bytes& b, Disk&) { b[header - 1] ^= 1; }, Recovery::kTornRemoved, Page(0x81),
       Page(0x82)},
      {"magic", [](Bytes& b, Disk&) { b[0] = 'X'; }, Recovery::kTornRemoved, Page(0x81), Page(0x82)},
      {"last record torn", [&](Bytes& b, Disk&) { b.resize(end - 100); }, Recovery::kReplayed, Page(0x81),
       Page(0x82)},
      {"last record's checksum", [&](Bytes& b, Disk&) { b[end - 1] ^= 0x40; }, Recovery::kReplayed,
       Page(0x81), Page(0x82)},
      {"the commit torn as it was written (nothing after it yet)",
       [&](Bytes& b, Disk& d) {
         b.resize(second - 10);
         for (int p : {1, 2})
           std::fill_n(d["A.DAT"].begin() + p * 512, 512, static_cast<std::uint8_t>(1 + p));
       },
       Recovery::kClean, Page(2), Page(3)},
      {"a damaged record voids those after it", [&](Bytes& b, Disk&) { b[header + 100] ^= 1; },
       Recovery::kClean, Page(0x81), Page(0x82)},
      {"whole", [](Bytes&, Disk&) {}, Recovery::kRolledBack, Page(0x81), Page(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk = crashed;
    Bytes damaged = journal;
    c.damage(damaged, disk);
    disk[kJournal] = damaged;
    for (const auto& [name, bytes] : disk) WriteFileBytes(name, bytes);
    EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), c.result);
    EXPECT_FALSE(OnDisk().count(kJournal));
    EXPECT_EQ(DiskPage("A.DAT", 1), c.page1);
    EXPECT_EQ(DiskPage("A.DAT", 2), c.page2);
  }

  // The earlier format: kept pages only, each checksum over the salt.
  {
    storage::JournalHeader old;
    old.rollback_only = true;
    old.salt = 1234;
    old.names = kFiles;
    old.sizes = {4 * 512, 3 * 512, -1};
    Bytes bytes = storage::EncodeJournalHeader(old);
    // Its checksums are CRC-32 as the earlier build wrote them (the values
    // zlib's crc32 gives for the same bytes).
    EXPECT_EQ(storage::GetU32(bytes.data() + bytes.size() - 4), 0x22a2ece4u);
    storage::AppendJournalRecord(bytes, old.salt, {storage::kSavedPageRecord, 0, 1}, Page(2));
    EXPECT_EQ(storage::GetU32(bytes.data() + bytes.size() - 4), 0x7650e819u);
    storage::AppendJournalRecord(bytes, old.salt, {storage::kSavedPageRecord, 0, 2}, Page(3));
    for (const auto& [name, content] : crashed) WriteFileBytes(name, content);
    WriteFileBytes(kJournal, bytes);
    EXPECT_EQ(storage::RecoverJournal(kJournal, kFiles), Recovery::kRolledBack);
    EXPECT_EQ(DiskPage("A.DAT", 1), Page(2));
    EXPECT_EQ(DiskPage("A.DAT", 2), Page(3));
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

// A crash while a journal is played back (its saves written into the files,
// the changes after the last one taken back) leaves it to be played again.
TEST_F(Journal, ACrashDuringRecoveryIsRecoveredFromAgain) {
  MakeSaved();
  storage::WritePage("A.DAT", 1, Page(0x91));
  storage::WritePage("B.NDX", 4, Page(0x94));
  ASSERT_FALSE(storage::SaveAllPages());
  const Disk saved = Files();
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
