// The keys of Search Mode, through the handler the search loop calls, on a
// search list made by hand.
#include "search/search_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "console/menu.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "screen/browser_state.h"
#include "storage/record_list.h"

namespace searchtest {
namespace {

namespace keys = platform::keys;
using browsertest::Place;
using cardfile::CardIndex;

const std::vector<platform::BeepRecord> kErrorBeep = {{800, 150}, {600, 100}};

// Record numbers 1..4 in this order; browse order ADAMS(2), BAKER(4),
// CLARK(1), DAVIS(3).
const std::vector<browsertest::CardSpec> kFourCards = {
    {"CAROL", "CLARK"}, {"ANN", "ADAMS"}, {"DON", "DAVIS"}, {"BOB", "BAKER"}};

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> records) {
  std::sort(records.begin(), records.end());
  return records;
}

// The handler alone, on a search list of BAKER and DAVIS.
class SearchModeKeys : public browsertest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    MakeCards(kFourCards);
    StartSearch({4, 3});
  }
  static void Handle(int key) {
    screen::Browser().LastKey = key;
    search::HandleSearchKey();
  }
  static std::int32_t Current() { return cardfile::Store().CurrentRecNo; }
};

TEST_F(SearchModeKeys, MovesStopAtTheEnds) {
  const std::vector<std::pair<int, std::int32_t>> moves = {
      {keys::kUp, 4}, {keys::kDown, 3}, {keys::kDown, 3}, {keys::kMouseUp, 4}, {keys::kUp, 4}};
  for (const auto& [key, expected] : moves) {
    Handle(key);
    EXPECT_EQ(Current(), expected);
  }
}

TEST_F(SearchModeKeys, LettersDoNothingAndCtrlQOnlyAsksToQuit) {
  Handle('A');
  EXPECT_EQ(Current(), 4);
  Handle(keys::kCtrlQ);
  EXPECT_TRUE(screen::Browser().QuitRequested);
}

// Where a click of the left button hits main entry `main`'s title.
platform::ScreenPlace TitlePlace(int main) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (console::MenuTitleAt(col, row) == main) return {col, row};
    }
  }
  ADD_FAILURE() << "no title for entry " << main;
  return {0, 0};
}

// Each Alt key of the menu bar, and a click on its title, is refused.
TEST_F(SearchModeKeys, AltKeysAreRefusedAndTheSearchGoesOn) {
  // A menu bar of the program's six titles, in their order.
  console::DefineMenuBar({"\\Utilities ", "Quit", "\\Search ", "A) Name", "\\Add ", "Add card", "\\Edit ",
                          "Edit card", "\\Delete ", "Delete card", "\\Print ", "A) Labels", "", "\\\\"});
  struct Refusal {
    int key;
    int x1, y1;
    std::vector<std::pair<int, std::string>> lines;
  };
  const std::vector<Refusal> refusals = {
      {keys::Alt('U'),
       15,
       9,
       {{11, "You can't use the UTILITIES from the Search Mode."},
        {13, "Return to the Browse Mode to use UTILITIES."}}},
      {keys::Alt('S'),
       10,
       9,
       {{11, "You are already in Search Mode!"},
        {13, "To perform another Search, first return to Browse Mode"}}},
      {keys::Alt('A'),
       15,
       9,
       {{11, "You can't ADD a card from the Search Mode."},
        {13, "Return to the Browse Mode to ADD a Card."}}},
      {keys::Alt('E'),
       10,
       9,
       {{11, "To EDIT a card from the Search Mode"},
        {13, "Press \"Ctrl-E\". This will EDIT the current Card."}}},
      {keys::Alt('D'),
       10,
       9,
       {{11, "To DELETE a card from the Search Mode"},
        {13, "Press \"Ctrl-D\". This will DELETE the current Card."},
        {14, "or Press \"Ctrl-X\" to Delete ALL TAGGED CARDS."}}},
      {keys::Alt('P'),
       15,
       9,
       {{11, "You can't PRINT from the Search Mode."}, {13, "Return to the Browse Mode to PRINT."}}},
  };
  for (std::size_t entry = 0; entry < 2 * refusals.size(); ++entry) {
    const bool by_click = entry >= refusals.size();
    const Refusal& r = refusals[entry % refusals.size()];
    SCOPED_TRACE(r.lines[0].second + (by_click ? " (a click)" : ""));
    platform::ClearBeepLog();
    // What the window shows while the timed wait runs.
    std::vector<Place> seen;
    platform::SetIdleHook([&] {
      if (!seen.empty()) return;
      seen.push_back({r.x1, r.y1, Text(r.x1, r.y1, 1), Attr(r.x1, r.y1)});
      for (const auto& [row, text] : r.lines) {
        const int col = Centred(text);
        seen.push_back({col, row, Text(col, row, static_cast<int>(text.size())), Attr(col, row)});
      }
    });
    if (by_click) {
      platform::SetClickPlace(TitlePlace(static_cast<int>(entry % refusals.size()) + 1));
      Handle(keys::kMouseLeftButton);
      platform::SetClickPlace(std::nullopt);
    } else {
      Handle(r.key);
    }
    platform::SetIdleHook({});
    EXPECT_EQ(platform::BeepLog(), kErrorBeep);
    ASSERT_EQ(seen.size(), r.lines.size() + 1);
    EXPECT_EQ(seen[0].text, "╔");
    EXPECT_EQ(seen[0].attr, 0x4F);
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
      EXPECT_EQ(seen[i + 1].text, r.lines[i].second);
      EXPECT_EQ(seen[i + 1].attr, 0x4F);
    }
    EXPECT_EQ(Text(r.x1, r.y1, 1), " ");  // closed again
    EXPECT_TRUE(screen::Browser().search_mode);
    EXPECT_EQ(Current(), 4);
  }
}

TEST_F(SearchModeKeys, CtrlRUntagsEveryCardAndTagsTheSearchList) {
  cardfile::ReadCard(1);
  cardfile::SetCardTag(1, "1");
  Handle(keys::kCtrlR);
  EXPECT_EQ(Sorted(Entries(CardIndex::Tag, "1")), (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(AllRecords(CardIndex::Tag).size(), 4u);
  EXPECT_EQ(Current(), 4);
}

TEST_F(SearchModeKeys, CtrlXInSearchModeAsksForTheMassDeleteInsteadOfRefusing) {
  platform::ClearBeepLog();
  host_->PushKey('n');  // answers the first question: nothing is deleted
  Handle(keys::kCtrlX);
  // Two warning beeps before the question and one after the No; no refusal window.
  EXPECT_EQ(platform::BeepLog().size(), 6u);
}

// Ctrl+D: the card leaves the search and the browse list, and the search
// goes on with the next card.
using SearchModeDelete = browsertest::BrowserTest;

TEST_F(SearchModeDelete, DeleteInSearchModeLeavesBothLists) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}, {"CAROL", "CLARK"}});
  StartSearch({2, 3});
  cardfile::CardStore& store = cardfile::Store();
  host_->PushKey('y');
  screen::Browser().LastKey = keys::kCtrlD;
  search::HandleSearchKey();
  EXPECT_EQ(store.CurrentRecNo, 3);
  EXPECT_EQ(storage::CountList(store.search_list), 1);
  EXPECT_EQ(storage::CountList(store.browse_list), 2);
  EXPECT_FALSE(storage::ListContains(store.browse_list, 2));
  for (int i = 0; i < cardfile::kIndexCount; ++i) {
    EXPECT_EQ(CountEntries(static_cast<CardIndex>(i), 2), 0) << "index " << i << " card " << 2;
  }
}

}  // namespace
}  // namespace searchtest
