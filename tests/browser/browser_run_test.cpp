// One run of the browser: the start on an empty or missing card file, and
// the ends (Ctrl+Q, a termination signal, the I/O error report), each of
// which must write every changed page and give the screen back.
#include "browser/browser_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "console/screen_write.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/video.h"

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

// A failing write ends the program through the I/O error report on the
// screen; Shutdown runs after it as the exit handler and closes the files.
TEST_F(BrowserRun, TheIoErrorReportEndsThroughShutdown) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}});
  Press({keys::kCtrlT});
  Then([this] {
    platform::InjectFileFault(platform::FileOp::kWrite, cardfile::FileName(cardfile::FileId::TagNdx), 1, 101);
  });
  Press({keys::kCtrlS});
  Then([this] {
    // The report waits for a key with its lines on the screen.
    EXPECT_NE(host_->Dump().find("TAG.NDX"), std::string::npos) << host_->Dump();
  });
  Press({' '});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_FALSE(platform::GetExitHandler());
  ForgetPool();
  platform::ClearFileFaults();
  // The data file was written by Shutdown even though the index write failed.
  EXPECT_EQ(StoredCard(1).Get(CardField::Tag), "1");
}

}  // namespace
}  // namespace browsertest
