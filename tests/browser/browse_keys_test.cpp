// The key commands of the browse loop, through the running browser.
#include "browser/browse_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "screen/browser_state.h"
#include "storage/record_list.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;
using cardfile::CardIndex;

// One refusal leaves these two entries in the beep log. The log is compared whole, so beeps from
// an earlier key must be cleared before the next refusal is checked.
const std::vector<platform::BeepRecord> kErrorBeep = {{800, 150}, {600, 100}};

// Record numbers 1..4 in this order; browse order ADAMS(2), BAKER(4),
// CLARK(1), DAVIS(3).
const std::vector<CardSpec> kFourCards = {
    {"CAROL", "CLARK"}, {"ANN", "ADAMS"}, {"DON", "DAVIS"}, {"BOB", "BAKER"}};

// Takes a copy, so the caller's list keeps its order; for checks that care which records are there
// but not in what order.
std::vector<std::int32_t> Sorted(std::vector<std::int32_t> records) {
  std::sort(records.begin(), records.end());
  return records;
}

class BrowseKeys : public BrowserTest {
 protected:
  // Reads just as many cells as the name has letters, so text after it is not noticed: "BAKER"
  // would also pass on "BAKERS". It looks at the screen of the moment and therefore belongs inside
  // a Then.
  void ExpectShown(std::string_view last) { EXPECT_EQ(Text(23, 10, static_cast<int>(last.size())), last); }
  // A record number, not a place in browse order: BAKER is second on the screen but gives 4.
  std::int32_t Current() { return cardfile::Store().CurrentRecNo; }
};

TEST_F(BrowseKeys, UpAndDownWrapAtBothEnds) {
  MakeCards(kFourCards);
  struct Move {
    int key;
    std::string_view shown;
  };
  // Up from ADAMS, the first card, wraps to DAVIS, and Down wraps back to ADAMS. The mouse keys
  // are mixed in to show that they step and wrap like the arrows.
  const std::vector<Move> moves = {
      {keys::kUp, "DAVIS"},   {keys::kDown, "ADAMS"}, {keys::kDown, "BAKER"},    {keys::kMouseDown, "CLARK"},
      {keys::kDown, "DAVIS"}, {keys::kDown, "ADAMS"}, {keys::kMouseUp, "DAVIS"},
  };
  // No keys come before this check, so it sees the screen the browser starts with.
  Then([this] { ExpectShown("ADAMS"); });
  for (const Move& move : moves) {
    Press({move.key});
    // The check runs later, inside RunScript, so it carries its own copy of the move.
    Then([this, move] { ExpectShown(move.shown); });
  }
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(BrowseKeys, LettersZoomToTheFirstLastNameAndDownGoesOnFromThere) {
  MakeCards(kFourCards);
  Type("c");
  Then([this] { ExpectShown("CLARK"); });
  // The letter must move the place in the browse list as well as the display; otherwise Down would
  // not go from CLARK to DAVIS.
  Press({keys::kDown});
  Then([this] { ExpectShown("DAVIS"); });
  Type("A");  // the very first card: Down then shows the second
  Press({keys::kDown});
  Then([this] {
    ExpectShown("BAKER");
    platform::ClearBeepLog();
  });
  // No last name begins with Z: the card shown stays, and so does what the
  // commands act on.
  Type("z");
  Then([this] {
    ExpectShown("BAKER");
    // BAKER was stored fourth, so an unchanged current card is record 4.
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(platform::BeepLog(), kErrorBeep);
  });
  // The tag shows which card the commands act on after the failed letter, and Down shows that the
  // place in the list is still BAKER's.
  Press({keys::kCtrlT, keys::kDown});
  Then([this] { ExpectShown("CLARK"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  // Only record 4 may stand under "1". The total of four entries below shows that its old entry
  // was replaced and not left beside the new one.
  EXPECT_EQ(Entries(CardIndex::Tag, "1"), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(AllRecords(CardIndex::Tag).size(), 4u);
}

TEST_F(BrowseKeys, CtrlTTwiceLeavesOneUntaggedEntry) {
  MakeCards(kFourCards);
  Press({keys::kCtrlT});
  Then([this] {
    EXPECT_EQ(Text(11, 20, 10), "* Tagged *");
    EXPECT_EQ(Entries(CardIndex::Tag, "1"), (std::vector<std::int32_t>{2}));
    // Counts the entries of record 2 (ADAMS) under whatever key, so an old untagged entry left
    // behind would make this 2.
    EXPECT_EQ(CountEntries(CardIndex::Tag, 2), 1);
  });
  Press({keys::kCtrlT});
  Then([this] {
    EXPECT_EQ(Text(11, 20, 10), std::string(10, ' '));
    EXPECT_TRUE(Entries(CardIndex::Tag, "1").empty());
    EXPECT_EQ(CountEntries(CardIndex::Tag, 2), 1);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(BrowseKeys, BulkTagsGiveOneEntryPerCardAndLeaveTheListAtItsEnd) {
  // CLARK starts out tagged, so the bulk tag also meets a card that already has its entry under
  // "1".
  MakeCards({{"CAROL", "CLARK", "", "1"}, {"ANN", "ADAMS"}, {"DON", "DAVIS"}, {"BOB", "BAKER"}});
  Press({keys::kDown, keys::kCtrlHome});
  Then([this] {
    ExpectShown("BAKER");
    // Sorted because the order of records under one key is not part of what is tested.
    EXPECT_EQ(Sorted(Entries(CardIndex::Tag, "1")), (std::vector<std::int32_t>{1, 2, 3, 4}));
    for (std::int32_t r = 1; r <= 4; ++r) EXPECT_EQ(CountEntries(CardIndex::Tag, r), 1) << r;
  });
  Press({keys::kDown});  // the list stands past its end: Down wraps to the first
  Then([this] { ExpectShown("ADAMS"); });
  Press({keys::kCtrlEnd});
  Then([this] {
    EXPECT_TRUE(Entries(CardIndex::Tag, "1").empty());
    EXPECT_EQ(Entries(CardIndex::Tag, "0").size(), 4u);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(BrowseKeys, RefusalsInBrowseMode) {
  MakeCards(kFourCards);
  Press({keys::kCtrlX});
  Then([this] {
    // By the time this check runs the window has closed, so its lines are looked for in the
    // recorded frames and not on the current screen.
    ExpectSeen({{16, 11, "You can't Mass Delete Cards from the Browse Mode.", 0x4F},
                {15, 13, "You must be in Search Mode for Mass Delete to work.", 0x4F},
                {10, 9, "╔", 0x4F}},
               "mass delete refusal");
    EXPECT_EQ(platform::BeepLog(), kErrorBeep);
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");  // the window is gone again
    platform::ClearBeepLog();
  });
  Press({keys::kCtrlR});
  Then([this] {
    ExpectSeen({{21, 11, "Re-Tagging NOT available in Browse mode", 0x4F},
                {12, 13, "Use \"Ctrl-Home\" or \"Ctrl-End\" to Tag or Un-Tag ALL Cards", 0x4F},
                {11, 9, "╔", 0x4F}},
               "re-tag refusal");
    EXPECT_EQ(platform::BeepLog(), kErrorBeep);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(BrowseKeys, GeneralHelpScreen) {
  MakeCards(kFourCards);
  Press({keys::kF1});
  Then([this] {
    // The two corners, at (8,2) and (74,23), pin the position and size of the window around the
    // text.
    ExpectSeen({{23, 3, "******* General Help Screen *******", 0x2F},
                {11, 4, "Ctrl + D .... Delete displayed Card", 0x2F},
                {11, 16, "↑............ Previous Card             F5=Note Pad", 0x2F},
                {11, 17, "↓............ Next Card", 0x2F},
                {11, 22, "card with a last name starting with that letter.", 0x2F},
                {8, 2, "╔", 0x2F},
                {74, 23, "╝", 0x2F}},
               "general help");
  });
  Press({'x'});  // any key closes it and does nothing else
  Then([this] {
    ExpectShown("ADAMS");
    EXPECT_EQ(Text(11, 9, 11), "First Name:");
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

// Ctrl+S puts the changes on the disk; without it they wait in the pool
// (and Ctrl+Q writes them at the end).
class SaveKey : public BrowseKeys {
 protected:
  // The tag of card 2 in a copy of the files taken after the keys.
  std::string TagOnDiskAfter(std::initializer_list<int> keys) {
    MakeCards(kFourCards);
    testsupport::TempDir copy;
    // The browser starts on ADAMS, which is record 2, the card read back below.
    Press({keys::kCtrlT});
    Press(keys);
    // Copies while the browser still waits for a key, so the copy holds what has been written so
    // far and nothing that Ctrl+Q writes later.
    Then([&] {
      std::filesystem::copy(
          dir_.path(), copy.path(),
          std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    });
    Press({keys::kCtrlQ});
    EXPECT_EQ(RunScript(), 0);
    ForgetPool();
    EXPECT_EQ(StoredCard(2).Get(cardfile::CardField::Tag), "1");  // after Ctrl+Q
    // Must come before the change of directory: pages still held from the first directory could
    // otherwise answer for the copy.
    ForgetPool();
    cardfile::ProgramFiles().SetProgramDir(copy.dir());
    std::string tag = StoredCard(2).Get(cardfile::CardField::Tag);
    ForgetPool();
    cardfile::ProgramFiles().SetProgramDir(dir_.dir());
    return tag;
  }
};

TEST_F(SaveKey, CtrlSWritesTheChangedPages) { EXPECT_EQ(TagOnDiskAfter({keys::kCtrlS}), "1"); }

TEST_F(SaveKey, WithoutItTheChangesWaitInThePool) { EXPECT_EQ(TagOnDiskAfter({}), "0"); }

}  // namespace
}  // namespace browsertest
