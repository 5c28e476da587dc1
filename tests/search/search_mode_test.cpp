// Search Mode: the keys of the browse loop on a search list, how a search
// ends, and what Browse Mode does after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cardfile/card_store.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

namespace keys = platform::keys;
using cardfile::CardIndex;

constexpr std::uint8_t kAlert = 0x4F;
const std::vector<platform::BeepRecord> kErrorBeep = {{800, 150}, {600, 100}};
const std::string kSpringLine = "4 Card(s).  Listing by City of SPRING";

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> records) {
  std::sort(records.begin(), records.end());
  return records;
}

class SearchMode : public SearchTest {
 protected:
  // City SPRING without the tag limit: ADAMS ANN, JONES, SMITH, WHITE.
  void SearchSpring() {
    OpenSearch('c');
    Enter("spring");
    Press({'n'});
  }
  std::vector<std::int32_t> Tagged() { return Sorted(Entries(CardIndex::Tag, "1")); }
};

TEST_F(SearchMode, EscLeavesAtTheCardShownLastAndBrowseModeGoesOnFromThere) {
  MakeSampleCards();
  SearchSpring();
  Then([&] {
    EXPECT_EQ(Text(Centred(kSpringLine), 6, static_cast<int>(kSpringLine.size())), kSpringLine);
    EXPECT_EQ(Current(), kAdamsAnn);
  });
  Press({keys::kMouseDown, keys::kDown, keys::kDown, keys::kDown});  // stays on WHITE
  Then([&] {
    EXPECT_EQ(ShownLastName(), "WHITE");
    EXPECT_EQ(ModeLine(), kSpringLine);
  });
  Press({keys::kEsc});
  Then([&] {
    EXPECT_EQ(ModeLine(), "Browse Mode");
    EXPECT_EQ(ShownLastName(), "WHITE");
  });
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(ShownLastName(), "ZEBRA"); });
  // The right mouse button leaves a search too.
  SearchSpring();
  Press({keys::kDown, keys::kMouseRightButton, keys::kUp});
  Then([&] {
    EXPECT_EQ(ModeLine(), "Browse Mode");
    EXPECT_EQ(Current(), kBrown);  // the card before JONES in the browse list
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectSeen({{18, 12, "Limit search to Tagged Cards only? ", 0x5F}, {17, 10, "╔", 0x5F}}, "tag question");
}

TEST_F(SearchMode, LettersAndPageKeysInSearchMode) {
  MakeSampleCards();
  SearchSpring();
  Press({'z', 'Z', keys::kDown});  // no zoom in Search Mode
  Then([&] { EXPECT_EQ(Current(), kJones); });
  Press({keys::kPgDn});
  Then([&] { EXPECT_EQ(Text(10, 8, 10), "MARY JONES"); });
  Press({keys::kDown});  // the back side stays while walking
  Then([&] {
    EXPECT_EQ(Text(10, 8, 10), "JOHN SMITH");
    EXPECT_EQ(ModeLine(), kSpringLine);
  });
  Press({keys::kPgUp, keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(SearchMode, CtrlDRemovesTheCardFromTheSearchAndTheBrowseList) {
  MakeSampleCards();
  SearchSpring();
  Press({keys::kDown, keys::kCtrlD, 'y'});  // JONES
  Then([&] {
    EXPECT_EQ(ShownLastName(), "SMITH");   // the search goes on with the next card
    EXPECT_EQ(ModeLine(), "Delete Mode");  // until the search ends
  });
  std::vector<std::int32_t> shown;
  Walk(keys::kUp, 2, shown);
  Walk(keys::kDown, 3, shown);
  Press({keys::kEsc});
  Walk(keys::kUp, 3, shown);  // Browse Mode from WHITE: SMITH, BROWN (no JONES), ADAMS ZOE
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(shown, (std::vector<std::int32_t>{kAdamsAnn, kAdamsAnn, kSmith, kWhite, kWhite, kSmith, kBrown,
                                              kAdamsZoe}));
  ForgetPool();
  for (CardIndex index : cardfile::kOpenCardFileOrder) EXPECT_EQ(CountEntries(index, kJones), 0);
}

TEST_F(SearchMode, TagCommandsWorkOnTheSearchList) {
  MakeSampleCards();  // SMITH, ADAMS ZOE and ZEBRA are tagged
  SearchSpring();
  Press({keys::kCtrlT});  // ADAMS ANN
  Then([&] {
    EXPECT_EQ(Text(11, 20, 10), "* Tagged *");
    EXPECT_EQ(Tagged(), (std::vector<std::int32_t>{kSmith, kAdamsZoe, kAdamsAnn, kZebra}));
  });
  Press({keys::kDown, keys::kCtrlEnd});  // on JONES: untag the search's cards
  Then([&] {
    EXPECT_EQ(Tagged(), (std::vector<std::int32_t>{kAdamsZoe, kZebra}));
    EXPECT_EQ(Current(), kJones);
  });
  Press({keys::kDown});  // the list stands past its end: Search Mode shows its last card
  Then([&] { EXPECT_EQ(Current(), kWhite); });
  Press({keys::kCtrlHome});
  Then([&] {
    EXPECT_EQ(Tagged(), (std::vector<std::int32_t>{kSmith, kJones, kAdamsZoe, kAdamsAnn, kZebra, kWhite}));
    for (std::int32_t r : BrowseOrder()) EXPECT_EQ(CountEntries(CardIndex::Tag, r), 1) << r;
  });
  Press({keys::kCtrlR});  // only the search's cards stay tagged
  Then([&] {
    EXPECT_EQ(Tagged(), (std::vector<std::int32_t>{kSmith, kJones, kAdamsAnn, kWhite}));
    EXPECT_EQ(Current(), kWhite);
    EXPECT_EQ(ModeLine(), kSpringLine);
  });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectSeen({{Centred("Removing Tags from ALL cards"), 11, "Removing Tags from ALL cards", 0x2F},
              {Centred("and Re-Tagging current list"), 13, "and Re-Tagging current list", 0x2F}},
             "re-tag notice");
}

struct Refusal {
  int key;
  screen::WindowArea area;
  std::string first_line;  // row 11
};

TEST_F(SearchMode, AltKeysAreRefusedAndTheSearchGoesOn) {
  MakeSampleCards();
  const std::vector<Refusal> refusals = {
      {keys::Alt('U'), {15, 9, 65, 15}, "You can't use the UTILITIES from the Search Mode."},
      {keys::Alt('S'), {10, 9, 70, 15}, "You are already in Search Mode!"},
      {keys::Alt('A'), {15, 9, 65, 15}, "You can't ADD a card from the Search Mode."},
      {keys::Alt('E'), {10, 9, 70, 15}, "To EDIT a card from the Search Mode"},
      {keys::Alt('D'), {10, 9, 70, 16}, "To DELETE a card from the Search Mode"},
      {keys::Alt('P'), {15, 9, 65, 15}, "You can't PRINT from the Search Mode."},
  };
  SearchSpring();
  Press({keys::kDown});
  Then([] { platform::ClearBeepLog(); });
  for (const Refusal& r : refusals) {
    Press({r.key});
    Then([&] {
      EXPECT_EQ(platform::BeepLog(), kErrorBeep);
      EXPECT_EQ(ModeLine(), kSpringLine);
      EXPECT_EQ(Current(), kJones);
      platform::ClearBeepLog();
    });
  }
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(Current(), kSmith); });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  for (const Refusal& r : refusals) ExpectWindowSeen(r.area, 11, r.first_line, kAlert);
}

TEST_F(SearchMode, CtrlQLeavesTheSearchAndThenTheProgram) {
  MakeSampleCards();
  SearchSpring();
  Press({keys::kDown, keys::kCtrlT, keys::kCtrlQ});  // tag JONES, then quit
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();  // what Shutdown wrote
  EXPECT_EQ(StoredCard(kJones).Get(cardfile::CardField::Tag), "1");
  EXPECT_EQ(Tagged(), (std::vector<std::int32_t>{kSmith, kJones, kAdamsZoe, kZebra}));
  // No record list was left behind on the disk.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_NE(entry.path().extension(), ".LRF") << entry.path();
  }
}

}  // namespace
}  // namespace searchtest
