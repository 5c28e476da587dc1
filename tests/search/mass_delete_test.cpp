// Ctrl+X in Search Mode: every card of the search goes, from the data file
// and from all fourteen indexes, but only after two Yes answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "cardfile/card_store.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

namespace keys = platform::keys;
using cardfile::CardIndex;

constexpr std::uint8_t kAlert = 0x4F;
constexpr std::uint8_t kNotice = 0x2F;
constexpr std::uint8_t kDialog = 0x5F;
const std::string kSpringfieldLine = "3 Card(s).  Listing by City of SPRINGFIELD";

std::vector<platform::BeepRecord> ErrorBeeps(int n) {
  std::vector<platform::BeepRecord> beeps;
  for (int i = 0; i < n; ++i) beeps.insert(beeps.end(), {{800, 150}, {600, 100}});
  return beeps;
}

class MassDelete : public SearchTest {
 protected:
  // ADAMS ANN, SMITH and WHITE.
  void SearchSpringfield() {
    OpenSearch('c');
    Enter("springfield");
    Press({'n'});
  }
};

TEST_F(MassDelete, YesTwiceRemovesExactlyTheCardsOfTheSearch) {
  MakeSampleCards();
  SearchSpringfield();
  Press({keys::kDown});
  Then([] { platform::ClearBeepLog(); });
  Press({keys::kCtrlX, 'y', 'y'});
  Then([&] {
    EXPECT_EQ(platform::BeepLog(), ErrorBeeps(4));  // two before each question
    EXPECT_EQ(ModeLine(), "Browse Mode");
    EXPECT_EQ(Current(), kAdamsZoe);  // the first card of the browse list now
    EXPECT_EQ(ShownLastName(), "ADAMS");
  });
  std::vector<std::int32_t> shown;
  Walk(keys::kDown, 5, shown);
  SearchSpringfield();  // finds nothing now
  Then([&] { EXPECT_EQ(ModeLine(), "Browse Mode"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  EXPECT_EQ(shown, (std::vector<std::int32_t>{kBrown, kJones, kZebra, kAdamsZoe, kBrown}));
  ExpectSeen({{19, 21, "DELETE ALL CARDS IN SEARCH MODE? ", kDialog},
              {10, 20, "╔", kDialog},
              {26, 21, "*** ARE YOU SURE? *** ", kDialog},
              {20, 20, "╔", kDialog}},
             "questions");
  ExpectWindowSeen({15, 9, 65, 13}, 11, "All Cards in Search Deleted!", kAlert);
  ExpectWindowSeen({10, 10, 70, 14}, 12, "Sorry, SPRINGFIELD was not found!", kAlert);

  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
  EXPECT_NE(report.find(": 4 cards, each once in every index"), std::string::npos) << report;
  const std::vector<std::int32_t> kept = {kJones, kBrown, kAdamsZoe, kZebra};
  for (CardIndex index : cardfile::kOpenCardFileOrder) {
    std::vector<std::int32_t> records = AllRecords(index);
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, kept) << cardfile::BareFileName(cardfile::IndexOf(index).file);
  }
}

// No at either question, Esc, or Enter on the highlighted No: nothing goes
// and the search goes on.
TEST_F(MassDelete, AnyAnswerButYesTwiceDeletesNothing) {
  const std::vector<std::vector<int>> answers = {{'n'},
                                                 {'N'},
                                                 {keys::kEsc},
                                                 {keys::kEnter},
                                                 {'y', 'n'},
                                                 {'Y', keys::kMouseRightButton},
                                                 {'y', keys::kEnter}};
  MakeSampleCards();
  SearchSpringfield();
  Press({keys::kDown});
  Then([] { platform::ClearBeepLog(); });
  for (const std::vector<int>& answer : answers) {
    Press({keys::kCtrlX});
    for (int key : answer) Press({key});
    Then([&] {
      SCOPED_TRACE(answer.size());
      // Two beeps before each question asked, one before the message.
      EXPECT_EQ(platform::BeepLog(), ErrorBeeps(static_cast<int>(answer.size()) * 2 + 1));
      EXPECT_EQ(ModeLine(), kSpringfieldLine);
      EXPECT_EQ(Current(), kSmith);
      platform::ClearBeepLog();
    });
  }
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(Current(), kWhite); });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectWindowSeen({15, 9, 65, 13}, 11, "No cards Deleted!", kNotice);
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
  EXPECT_NE(report.find(": 7 cards, each once in every index"), std::string::npos) << report;
}

TEST_F(MassDelete, AfterATaggedOnlySearchOnlyTheTaggedCardsGo) {
  MakeSampleCards();
  OpenSearch('a');
  Enter("j");
  Enter("");
  Press({'y', keys::kCtrlX, 'y', 'y'});                 // JANE ZEBRA and JOHN SMITH
  Then([&] { EXPECT_EQ(ModeLine(), "Browse Mode"); });  // the message has timed out
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  std::vector<std::int32_t> records = AllRecords(CardIndex::LName);
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::int32_t>{kJones, kBrown, kAdamsZoe, kAdamsAnn, kWhite}));
  EXPECT_EQ(Entries(CardIndex::Tag, "1"), (std::vector<std::int32_t>{kAdamsZoe}));
}

}  // namespace
}  // namespace searchtest
