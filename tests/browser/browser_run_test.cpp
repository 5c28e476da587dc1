// One run of the browser: the start on an empty or missing card file, and
// the ends (Ctrl+Q, a termination signal, the I/O error report), each of
// which must write every changed page (unless writing has halted) and give
// the screen back; and the saves that fail.
#include "browser/browser_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "console/screen_write.h"
#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "screen/save_failure.h"
#include "storage/journal.h"
#include "support/card_file_bytes.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;
using cardfile::CardField;

class BrowserRun : public BrowserTest {};

TEST_F(BrowserRun, FirstStartCreatesTheFilesAndReportsTheEmptyFile) {
  Then([this] {
    for (int i = 0; i < cardfile::kFileCount; ++i) {
      const auto id = static_cast<cardfile::FileId>(i);
      // CARDSYNC.DAT: made by the first sync.
      const bool made = id != cardfile::FileId::CardBak && id != cardfile::FileId::Swap1 &&
                        id != cardfile::FileId::Swap2 && id != cardfile::FileId::CardSync;
      EXPECT_EQ(std::filesystem::exists(cardfile::FileName(id)), made) << cardfile::BareFileName(id);
    }
    ExpectPlaces({{20, 19, "╔", 0x4F},
                  {Centred("Data File is Empty"), 20, "Data File is Empty", 0x4F},
                  {Centred("or Index Files are Missing or Corrupt!"), 21,
                   "or Index Files are Missing or Corrupt!", 0x4F},
                  {35, 3, "Add", 0x4E},
                  {11, 9, "First Name:", 0x30}},
                 "empty start");
  });
  Press({keys::kEsc});  // leaving the menu closes the window over an empty card
  Then([this] {
    EXPECT_EQ(Text(23, 19, 3), "···");
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
    EXPECT_EQ(cardfile::Store().CurrentRecNo, 0);
    platform::ClearBeepLog();
  });
  // With no card, the card commands only beep.
  Press({keys::kCtrlT, keys::kCtrlE, keys::kCtrlD});
  Then([this] {
    EXPECT_EQ(platform::BeepLog().size(), 6u);
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
    EXPECT_TRUE(AllRecords(cardfile::CardIndex::Tag).empty());
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

// The windows that announce work which reads no key (loading, tagging,
// untagging, deleting, closing the files) are on the screen the host shows
// before that work starts, not only in cells no terminal ever received.
TEST_F(BrowserRun, EveryWindowThatAnnouncesWorkIsShownBeforeItStarts) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}});
  Press({keys::kCtrlHome, keys::kCtrlEnd, keys::kCtrlD, 'y', keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  std::vector<Place> lines;
  for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
           {11, "Please Stand-by"},
           {13, "Loading Card.dat"},
           {12, "Please Wait while tagging all Cards!"},
           {12, "Please Wait while removing tags from all Cards!"},
           {12, "Card is being deleted"},
           {11, "Closing files and saving data."},
           {13, "Thank you for using Cardello v3.0"},
       }) {
    lines.push_back({Centred(text), row, text, 0x2F});
  }
  ExpectSeen(lines, "notice");
}

// A card whose index went missing counts as an empty file until a rebuild;
// CARD.DAT keeps its card.
TEST_F(BrowserRun, AMissingIndexIsMadeAgainEmpty) {
  MakeCards({{"ANN", "ADAMS"}});
  std::filesystem::remove(cardfile::FileName(cardfile::FileId::LnameNdx));
  Then([this] { EXPECT_EQ(Text(Centred("Data File is Empty"), 20, 18), "Data File is Empty"); });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(StoredCard(1).Get(CardField::LastName), "ADAMS");
}

TEST_F(BrowserRun, CtrlQWritesEveryChangedPageAndGivesTheScreenBack) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}});
  console::WriteText(1, 1, "the shell was here", 0x07);
  platform::SetCursorPos(5, 24);
  const std::string before = host_->Dump();
  Press({keys::kCtrlT, keys::kDown, keys::kCtrlE});
  Type("X");
  Press({keys::kF10, keys::kF5});
  Type("note");
  Press({keys::kF10, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(host_->Dump(), before);
  EXPECT_EQ(platform::Video().cursor_col, 5);
  EXPECT_EQ(platform::Video().cursor_row, 24);
  ForgetPool();
  EXPECT_EQ(StoredCard(1).Get(CardField::Tag), "1");
  EXPECT_EQ(StoredCard(2).Get(CardField::FirstName), "XBOB");
  EXPECT_EQ(Entries(cardfile::CardIndex::FName, "XBOB"), (std::vector<std::int32_t>{2}));
}

// The terminal closed or the program killed: the key reader ends the program
// through the exit handlers, and Shutdown still writes the cards.
TEST_F(BrowserRun, ATerminationSignalStillSavesTheCards) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kCtrlT});
  Then([] { platform::SetTerminationRequested(true); });
  Press({keys::kDown});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(StoredCard(1).Get(CardField::Tag), "1");
  EXPECT_FALSE(platform::GetExitHandler());
}

// A failure ends the program through the I/O error report on the screen;
// Shutdown runs after it as the exit handler and closes the files, but
// writing has halted: the next start finds the last save.
TEST_F(BrowserRun, TheIoErrorReportEndsThroughShutdownWhichSavesNothingAfterIt) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}});
  Press({keys::kCtrlT});
  Then([] {
    platform::InjectFileFault(platform::FileOp::kRead, cardfile::FileName(cardfile::FileId::NotepadDat), 1,
                              platform::kDosDeviceReadFault);
  });
  Press({keys::kF5});
  Then([this] {
    // The report waits for a key with its lines on the screen.
    EXPECT_NE(host_->Dump().find("NOTEPAD.DAT"), std::string::npos) << host_->Dump();
  });
  Press({' '});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_FALSE(platform::GetExitHandler());
  ForgetPool();
  platform::ClearFileFaults();
  EXPECT_EQ(cardfile::RecoverCardFile(), storage::Recovery::kClean);
  EXPECT_EQ(StoredCard(1).Get(CardField::Tag), "0");
}

// Failures of the saves, each write and each sync of one in turn, once and
// from then on (DOS 101 for a write, 160 for a sync). A power cut right after
// a save that was told to have failed finds the card file as at the save
// before; after one that showed no window it finds the new save. (Linux may
// drop what a failed sync did not make durable while the next sync reports
// nothing: every write not synced is undone after a save that failed, so a
// save that only synced again would be lost.)
class FailedSaves : public BrowserTest {
 protected:
  using Directory = std::map<std::string, std::string>;

  void SetUp() override {
    BrowserTest::SetUp();
    MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}});
    start_ = CopyOf(dir_.path());
    cardfile::ProgramFiles().SetProgramDir(dir_.dir());
    saved_ = testsupport::ReadCardFileBytes();
  }
  void TearDown() override {
    platform::DisarmStop();
    platform::ClearFileFaults();
    storage::SetJournalEmptyBytes(0);
    BrowserTest::TearDown();
  }

  static Directory CopyOf(const std::filesystem::path& dir) {
    Directory files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }
  void PutBack(const Directory& files) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove_all(entry);
    for (const auto& [name, bytes] : files) std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
  }
  // What the next start finds of the card file in `files` (which it puts
  // back first).
  testsupport::CardFileBytes NextStartOf(const Directory& files) {
    const std::filesystem::path other =
        dir_.path().parent_path() / (dir_.path().filename().string() + "-next");
    std::filesystem::remove_all(other);
    std::filesystem::create_directory(other);
    for (const auto& [name, bytes] : files) std::ofstream(other / name, std::ios::binary) << bytes;
    cardfile::ProgramFiles().SetProgramDir(other.string() + "/");
    cardfile::RecoverCardFile();
    testsupport::CardFileBytes bytes = testsupport::ReadCardFileBytes();
    EXPECT_FALSE(std::filesystem::exists(cardfile::JournalFileName()));
    cardfile::ProgramFiles().SetProgramDir(dir_.dir());
    std::filesystem::remove_all(other);
    return bytes;
  }

  // The directory as a power cut now would leave it: every write not synced
  // undone.
  Directory PowerCut() {
    const std::filesystem::path cut = dir_.path().parent_path() / (dir_.path().filename().string() + "-cut");
    std::filesystem::remove_all(cut);
    std::filesystem::create_directory(cut);
    for (const auto& [name, bytes] : CopyOf(dir_.path()))
      std::ofstream(cut / name, std::ios::binary) << bytes;
    const std::string prefix = dir_.dir();
    platform::LoseUnsyncedIn([&](const std::string& name) {
      return name.starts_with(prefix) ? (cut / name.substr(prefix.size())).string() : std::string();
    });
    Directory files = CopyOf(cut);
    std::filesystem::remove_all(cut);
    return files;
  }

  // A fresh run on the card file as it was made.
  void Again() {
    PutBack(start_);
    NewScript();
  }
  // Arms the fault and a plan that can undo every write not synced.
  static void Fail(platform::FileOp op, int nth, bool lasting) {
    platform::StopPlan plan;
    plan.lose_unsynced = [](const std::string&) { return true; };
    platform::ArmStop(std::move(plan));
    platform::InjectFileFault(
        op, "", nth,
        op == platform::FileOp::kSync ? platform::kDosDeviceWriteFault : platform::kDosShortWrite, lasting);
  }
  // The writes and syncs of a Ctrl+S, or of Ctrl+Q (`quit`), after Ctrl+T
  // in a run without faults, and the card file after it.
  std::map<platform::FileOp, int> Changes(bool quit, testsupport::CardFileBytes& after) {
    Again();
    std::map<platform::FileOp, int> counts;
    Press({keys::kCtrlT});
    Then([&] {
      platform::StopPlan plan;
      plan.observe = [&](const platform::FileChange& change) { ++counts[change.op]; };
      platform::ArmStop(std::move(plan));
    });
    if (!quit) {
      Press({keys::kCtrlS});
      Then([] { platform::DisarmStop(); });
    }
    Press({keys::kCtrlQ});
    EXPECT_EQ(RunScript(), 0);
    platform::DisarmStop();
    ForgetPool();
    after = NextStartOf(CopyOf(dir_.path()));
    return counts;
  }
  bool Shown(std::string_view text) { return host_->Dump().find(text) != std::string::npos; }
  // Calls `run` for each write and each sync of `changes` failing, once and
  // lasting, in a fresh run (Again).
  void EachFault(const std::map<platform::FileOp, int>& changes,
                 const std::function<void(platform::FileOp op, int nth, bool lasting)>& run) {
    for (const platform::FileOp op : {platform::FileOp::kWrite, platform::FileOp::kSync}) {
      for (const bool lasting : {false, true}) {
        for (int n = 1; n <= changes.at(op); ++n) {
          SCOPED_TRACE(std::string(op == platform::FileOp::kSync ? "sync " : "write ") + std::to_string(n) +
                       (lasting ? ", lasting" : ""));
          Again();
          run(op, n, lasting);
          platform::DisarmStop();
          platform::ClearFileFaults();  // also when the run ended before the check that clears them
          ForgetPool();
        }
      }
    }
  }

  // Every fault of a Ctrl+S in turn (ACtrlSThatFailsIsToldAndTheNextOneSaves).
  void CtrlSFailures(bool emptied);

  Directory start_;
  testsupport::CardFileBytes saved_;
};

// Ctrl+S that fails says so in a window and keeps the change; the next
// Ctrl+S saves it. Also with the journal emptied after each save (the files
// synced in place, its header written anew): a failure there leaves the save
// made, and no window.
TEST_F(FailedSaves, ACtrlSThatFailsIsToldAndTheNextOneSaves) {
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "the journal emptied after each save" : "saves committed to the journal");
    storage::SetJournalEmptyBytes(emptied ? 1 : 0);
    CtrlSFailures(emptied);
  }
  storage::SetJournalEmptyBytes(0);
}

void FailedSaves::CtrlSFailures(bool emptied) {
  testsupport::CardFileBytes tagged;
  const std::map<platform::FileOp, int> changes = Changes(false, tagged);
  ASSERT_NE(tagged, saved_);
  if (emptied) {
    ASSERT_GT(changes.at(platform::FileOp::kSync), 2);  // and the files' syncs
  } else {
    ASSERT_EQ(changes.at(platform::FileOp::kSync), 1);  // one sync per save
  }
  int told = 0;
  EachFault(changes, [&](platform::FileOp op, int n, bool lasting) {
    bool window = false;
    Directory cut;
    Press({keys::kCtrlT});
    Then([&] { Fail(op, n, lasting); });
    Press({keys::kCtrlS});
    Then([&] {
      window = Shown("The cards could not be saved:");
      if (window) {
        EXPECT_TRUE(
            Shown(op == platform::FileOp::kSync ? "The disk reported an I/O error." : "The disk is full."));
        EXPECT_TRUE(Shown("Your changes are kept"));
        platform::LoseUnsyncedIn([](const std::string& name) { return name; });
      }
      cut = PowerCut();
      platform::ClearFileFaults();
    });
    // A key closes the window when there is one; then Ctrl+S again.
    Press({keys::kCtrlS, keys::kCtrlS, keys::kCtrlQ});
    EXPECT_EQ(RunScript(), 0);
    platform::DisarmStop();
    ForgetPool();
    EXPECT_TRUE(NextStartOf(cut) == (window ? saved_ : tagged));
    EXPECT_TRUE(NextStartOf(CopyOf(dir_.path())) == tagged);
    told += window ? 1 : 0;
  });
  EXPECT_GE(told, 4);  // the journal's write and its sync, once and lasting
}

// The export, the import and the rebuild of the menu start with a save: one
// that fails is the same window, the change kept, and the work is not
// begun; the next Ctrl+S saves the change.
TEST_F(FailedSaves, MenuWorkWhoseSaveFailsIsToldAndNotBegun) {
  testsupport::CardFileBytes tagged;
  Changes(false, tagged);
  struct Entry {
    const char* what;
    int item;                    // of the Utilities menu
    const char* first_question;  // what the work would ask first; "" for none
  };
  const Entry entries[] = {
      {"export", 'e', "Export : "},
      {"import", 'd', "Enter file to Import"},
      {"rebuild", 'a', ""},
  };
  for (const Entry& entry : entries) {
    for (const platform::FileOp op : {platform::FileOp::kWrite, platform::FileOp::kSync}) {
      SCOPED_TRACE(std::string(entry.what) + (op == platform::FileOp::kSync ? ", sync" : ", write"));
      Again();
      bool window = false;
      bool asked = false;
      Press({keys::kCtrlT});
      Then([&] { Fail(op, 1, false); });
      Press({keys::Alt('U'), entry.item});
      Then([&] {
        window = Shown("The cards could not be saved:");
        platform::ClearFileFaults();
      });
      Press({keys::kEnter});  // the window closes: the browser, not the work's questions
      Then([&] { asked = *entry.first_question != '\0' && Shown(entry.first_question); });
      Press({keys::kCtrlS, keys::kCtrlQ});
      EXPECT_EQ(RunScript(), 0);
      platform::DisarmStop();
      ForgetPool();
      EXPECT_TRUE(window);
      EXPECT_FALSE(asked);
      EXPECT_TRUE(NextStartOf(CopyOf(dir_.path())) == tagged);
    }
  }
}

// Quitting when the save fails asks whether to save again: Yes once there is
// room saves; No quits with the last save kept, leaves the reason on the
// terminal and ends with exit code 1. A failure after the save (bringing the
// files up to date) asks nothing: the save stands.
TEST_F(FailedSaves, AQuitWhoseSaveFailsAsksToSaveAgainOrKeepsTheLastSave) {
  testsupport::CardFileBytes tagged;
  const std::map<platform::FileOp, int> changes = Changes(true, tagged);
  int asked = 0;
  EachFault(changes, [&](platform::FileOp op, int n, bool lasting) {
    bool question = false;
    Directory cut;
    Press({keys::kCtrlT});
    Then([&] { Fail(op, n, lasting); });
    Press({keys::kCtrlQ});
    Then([&] {
      question = Shown("Save again?");
      if (question) platform::LoseUnsyncedIn([](const std::string& name) { return name; });
      cut = PowerCut();
      platform::ClearFileFaults();
    });
    Press({'y'});
    EXPECT_EQ(RunScript(), 0);
    platform::DisarmStop();
    platform::ClearFileFaults();  // when the quit ended without asking
    ForgetPool();
    if (question) {
      EXPECT_TRUE(NextStartOf(cut) == saved_);
    }
    EXPECT_TRUE(NextStartOf(CopyOf(dir_.path())) == tagged);
    asked += question ? 1 : 0;
  });
  EXPECT_GE(asked, 4);

  Again();
  Press({keys::kCtrlT});
  Then([] { platform::InjectFileFault(platform::FileOp::kWrite, "", 1, platform::kDosShortWrite, true); });
  Press({keys::kCtrlQ});
  Then([&] {
    EXPECT_TRUE(Shown("The disk is full.") && Shown("Save again?")) << host_->Dump();
    EXPECT_TRUE(Shown("the cards stay as they were at their last save"));
  });
  Press({'n'});
  EXPECT_EQ(RunScript(), 1);
  EXPECT_EQ(browser::GoodbyeLines(),
            (std::vector<std::string_view>{"The cards could not be saved:", "The disk is full.",
                                           screen::kLastSaveKeptLine}));
  platform::ClearFileFaults();
  ForgetPool();
  EXPECT_TRUE(NextStartOf(CopyOf(dir_.path())) == saved_);
}

}  // namespace
}  // namespace browsertest
