// The searches of the menu entry Search, from the menu to Search Mode: what
// each finds and in which order, what it asks and where, what it says when
// it finds nothing, and that cancelling leaves everything as it was.
#include "search/field_search.h"

#include <gtest/gtest.h>

#include "cardfile/card_store.h"
#include "platform/keys.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

namespace keys = platform::keys;

constexpr std::uint8_t kAlert = 0x4F;
constexpr std::uint8_t kTitle = 0x1E;
constexpr std::uint8_t kPromptInput = 0x70;

// One search as the user runs it: the sub-entry, the texts typed (each
// ended with Enter) and the answer to the tag question (0: none asked).
struct SearchRun {
  char letter;
  std::vector<std::string> texts;
  int tag_answer;
};

class Searches : public SearchTest {
 protected:
  void Start(const SearchRun& run) {
    OpenSearch(run.letter);
    for (const std::string& text : run.texts) Enter(text);
    if (run.tag_answer != 0) Press({run.tag_answer});
  }
  // Down twice from the first card, so the card to come back to is neither
  // the first of the file nor of any result.
  void FromBrown() { Press({keys::kDown, keys::kDown}); }
};

struct FoundCase {
  std::string name;
  SearchRun run;
  std::string mode_line;
  std::vector<std::int32_t> cards;  // in the order Down walks them
};

void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }

class FoundCards : public Searches, public ::testing::WithParamInterface<FoundCase> {};

// The result is walked to its end and back: Down at the last card and Up at
// the first stay where they are.
TEST_P(FoundCards, ListsTheMatchesInOrderAndWalksThemWithoutWrapping) {
  const FoundCase& c = GetParam();
  MakeSampleCards();
  Start(c.run);
  std::vector<std::int32_t> down{};
  std::vector<std::int32_t> up{};
  Then([&] {
    const int col = Centred(c.mode_line);
    EXPECT_EQ(Text(col, 6, static_cast<int>(c.mode_line.size())), c.mode_line);
    EXPECT_EQ(Attr(col, 6), kAlert);
    down.push_back(Current());
  });
  const int steps = static_cast<int>(c.cards.size());
  Walk(keys::kDown, steps, down);
  Walk(keys::kUp, steps, up);
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  std::vector<std::int32_t> want_down = c.cards;
  want_down.push_back(c.cards.back());
  EXPECT_EQ(down, want_down);
  std::vector<std::int32_t> want_up(c.cards.rbegin() + 1, c.cards.rend());
  want_up.push_back(c.cards.front());
  EXPECT_EQ(up, want_up);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Members, FoundCards,
    ::testing::Values(
        // Begins with, typed in lower case: not PALM SPRINGS.
        FoundCase{"CityBeginsWith", {'c', {"spring"}, 'n'}, "4 Card(s).  Listing by City of SPRING",
                  {kAdamsAnn, kJones, kSmith, kWhite}},
        FoundCase{"CityTaggedOnly", {'c', {"spring"}, 'y'}, "1 Card(s).  Listing by City of SPRING", {kSmith}},
        FoundCase{"CompanyContains", {'b', {"soft"}, 'n'}, "3 Card(s).  Listing by Company ",
                  {kAdamsAnn, kJones, kSmith}},
        FoundCase{"State", {'d', {"il"}, keys::kEnter}, "2 Card(s).  Listing by State of IL", {kSmith, kZebra}},
        FoundCase{"StateTaggedOnly", {'d', {"ma"}, 'Y'}, "1 Card(s).  Listing by State of MA", {kAdamsZoe}},
        // With and without the extension.
        FoundCase{"ZipPrefix", {'e', {"62701"}, 'n'}, "2 Card(s).  Listing by Zip 62701", {kSmith, kWhite}},
        FoundCase{"Code", {'f', {"a"}, 'n'}, "3 Card(s).  Listing by Code A", {kAdamsAnn, kBrown, kSmith}},
        // ADAMS ANN has GOLF in two keyword lines and is listed once.
        FoundCase{"KeywordsInAnyLine", {'g', {"golf"}, 'n'}, "2 Card(s).  Listing by Keywords", {kAdamsAnn, kBrown}},
        FoundCase{"KeywordsSecondLine", {'g', {"party"}, 'N'}, "3 Card(s).  Listing by Keywords",
                  {kAdamsAnn, kJones, kSmith}},
        // Brackets, blanks and dashes typed with the number are dropped.
        FoundCase{"PhoneTypedWithMarks", {'h', {"(217) 555-"}, 'n'},
                  "1 Card(s).  Listing by Phone Number: 217555", {kSmith}},
        // The whole field's 14 characters, before the marks go.
        FoundCase{"PhoneTypedInFull", {'h', {"(217) 555-1234"}, 'n'},
                  "1 Card(s).  Listing by Phone Number: 2175551234", {kSmith}},
        FoundCase{"PhoneDigitsAnywhere", {'h', {"845 5559"}, 'n'}, "1 Card(s).  Listing by Phone Number: 8455559",
                  {kJones}},
        FoundCase{"PhonePartOfEveryNumber", {'h', {"555"}, 'n'}, "7 Card(s).  Listing by Phone Number: 555",
                  BrowseOrder()},
        // JONES has ELM in both address lines and is listed once.
        FoundCase{"AddressInEitherLine", {'i', {"elm"}, 'n'}, "2 Card(s).  Listing by Address", {kJones, kZebra}},
        // First-name order (JACK, JANE, JOHN), not last-name order.
        FoundCase{"NameInFirstNameOrder", {'a', {"j", ""}, 'n'}, "3 Card(s).  Listing by Name ",
                  {kWhite, kZebra, kSmith}},
        FoundCase{"NameLastOnly", {'a', {"", "adams"}, 'n'}, "2 Card(s).  Listing by Name ", {kAdamsAnn, kAdamsZoe}},
        FoundCase{"NameTaggedOnly", {'a', {"j", ""}, 'y'}, "2 Card(s).  Listing by Name ", {kZebra, kSmith}},
        FoundCase{"AllTagged", {'j', {}, 0}, "3 Card(s). Listing all Tagged cards", {kAdamsZoe, kSmith, kZebra}},
        // Only the first keyword line: JONES has PARTY in its second.
        FoundCase{"CombinationKeywordsOnly", {'k', {"", "party"}, 'n'},
                  "2 Card(s).  Listing by Combination Search", {kAdamsAnn, kSmith}},
        FoundCase{"CombinationCodeOnly", {'k', {"a", ""}, 'n'}, "3 Card(s).  Listing by Combination Search",
                  {kAdamsAnn, kBrown, kSmith}},
        FoundCase{"CombinationBoth", {'k', {"a", "golf"}, 'n'}, "2 Card(s).  Listing by Combination Search",
                  {kAdamsAnn, kBrown}},
        FoundCase{"CombinationTaggedOnly", {'k', {"", ""}, 'y'}, "3 Card(s).  Listing by Combination Search",
                  {kAdamsZoe, kSmith, kZebra}}),
    [](const ::testing::TestParamInfo<FoundCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace searchtest

namespace searchtest {
namespace {

struct NotFoundCase {
  std::string name;
  SearchRun run;
  screen::WindowArea area;
  std::string text;
};

void PrintTo(const NotFoundCase& c, std::ostream* os) { *os << c.name; }

class NothingFound : public Searches, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NothingFound, ShowsTheMembersWindowAndComesBackToTheCardShownBefore) {
  const NotFoundCase& c = GetParam();
  MakeSampleCards();
  FromBrown();
  Start(c.run);
  Then([&] {
    EXPECT_EQ(ModeLine(), "Browse Mode");
    EXPECT_EQ(Current(), kBrown);
    EXPECT_EQ(ShownLastName(), "BROWN");
  });
  Press({keys::kDown});  // the browse list still stands on BROWN
  Then([&] { EXPECT_EQ(ShownLastName(), "JONES"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectWindowSeen(c.area, 12, c.text, kAlert);
}

INSTANTIATE_TEST_SUITE_P(
    Members, NothingFound,
    ::testing::Values(
        NotFoundCase{"Name", {'a', {"x", "y"}, 'n'}, {5, 10, 75, 14}, "Sorry, X Y not found"},
        NotFoundCase{"Company", {'b', {"qqq"}, 'n'}, {10, 10, 70, 14}, "Sorry, QQQ was not found!"},
        // The tag limit keeps none of the matches.
        NotFoundCase{"CityNoneTagged", {'c', {"palm"}, 'y'}, {10, 10, 70, 14}, "Sorry, PALM was not found!"},
        // An empty text finds nothing.
        NotFoundCase{"CityEmpty", {'c', {""}, 'n'}, {10, 10, 70, 14}, "Sorry,  was not found!"},
        NotFoundCase{"State", {'d', {"tx"}, 'n'}, {20, 10, 60, 14}, "Sorry, TX was not found!"},
        NotFoundCase{"Zip", {'e', {"99999"}, 'n'}, {20, 10, 60, 14}, "Sorry, 99999 was not found!"},
        NotFoundCase{"Code", {'f', {"z"}, 'n'}, {20, 10, 60, 14}, "Sorry, Z was not found!"},
        NotFoundCase{"Keywords", {'g', {"chess"}, 'n'}, {8, 10, 72, 14}, "CHESS not found!"},
        NotFoundCase{"Phone", {'h', {"(999)"}, 'n'}, {8, 10, 72, 14}, "Phone Number # 999 not found!"},
        NotFoundCase{"Address", {'i', {"pine"}, 'n'}, {8, 10, 72, 14}, "PINE not found!"},
        NotFoundCase{"Combination",
                     {'k', {"c", "golf"}, 'n'},
                     {5, 10, 75, 14},
                     "Sorry, your search string was not found!"}),
    [](const ::testing::TestParamInfo<NotFoundCase>& info) { return info.param.name; });

// An accented name typed in small letters is stored in capitals (u umlaut
// as U umlaut, 9Ah), and a name search typed in small letters finds it.
TEST_F(Searches, AccentedLettersAreCapitalisedWhereverTheyAreTyped) {
  MakeSampleCards();
  const int u_umlaut = keys::KeyForByte(0x81);
  Press({keys::Alt('A'), keys::kEnter});  // Add Mode
  Press({keys::kTab, 'm', u_umlaut});
  Type("ller");
  Press({keys::kF10, keys::kEsc});
  OpenSearch('a');
  Press({keys::kEnter, 'm', u_umlaut, keys::kEnter, 'n'});
  Then([&] {
    EXPECT_EQ(ModeLine(), "1 Card(s).  Listing by Name");
    EXPECT_EQ(Text(23, 10, 6), "MÜLLER");
  });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(Entries(cardfile::CardIndex::LName, "M\x9ALLER"), (std::vector<std::int32_t>{8}));
}

TEST_F(Searches, AllTaggedWithNoTaggedCard) {
  std::vector<FullCard> cards = SampleCards();
  for (FullCard& card : cards) card.tagged = false;
  MakeFullCards(cards);
  FromBrown();
  OpenSearch('j');
  Then([&] {
    EXPECT_EQ(ModeLine(), "Browse Mode");
    EXPECT_EQ(Current(), kBrown);
  });
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(ShownLastName(), "JONES"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectWindowSeen({20, 10, 60, 14}, 12, "Sorry, but no cards are Tagged!", kAlert);
}

struct CancelCase {
  std::string name;
  SearchRun run;
  int cancel_key;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class Cancelled : public Searches, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelled, LeavesTheCardAndTheBrowseListAsTheyWere) {
  const CancelCase& c = GetParam();
  MakeSampleCards();
  FromBrown();
  Start(c.run);
  Press({c.cancel_key});
  Then([&] {
    EXPECT_EQ(ModeLine(), "Browse Mode");
    EXPECT_EQ(Current(), kBrown);
    EXPECT_EQ(ShownLastName(), "BROWN");
    EXPECT_EQ(Text(23, 11, 7), "PALM CO");
  });
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(ShownLastName(), "JONES"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, Cancelled,
    ::testing::Values(CancelCase{"CityText", {'c', {}, 0}, keys::kEsc},
                      CancelCase{"CityTagQuestion", {'c', {"spring"}, 0}, keys::kEsc},
                      // The company search comes back to the card shown before, as the others do.
                      CancelCase{"CompanyTagQuestion", {'b', {"soft"}, 0}, keys::kEsc},
                      CancelCase{
                          "KeywordsTagQuestionRightButton", {'g', {"golf"}, 0}, keys::kMouseRightButton},
                      CancelCase{"NameFirst", {'a', {}, 0}, keys::kEsc},
                      CancelCase{"NameLast", {'a', {"j"}, 0}, keys::kMouseRightButton},
                      CancelCase{"NameTagQuestion", {'a', {"j", ""}, 0}, keys::kEsc},
                      CancelCase{"Phone", {'h', {}, 0}, keys::kEsc},
                      CancelCase{"PhoneTagQuestion", {'h', {"555"}, 0}, keys::kEsc},
                      CancelCase{"CombinationCode", {'k', {}, 0}, keys::kEsc},
                      CancelCase{"CombinationKeywords", {'k', {"a"}, 0}, keys::kEsc},
                      CancelCase{"CombinationTagQuestion", {'k', {"a", ""}, 0}, keys::kEsc}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// Where each member asks: its line on row 6 in the title colours, and each
// text read in the card field it searches, upper-cased, no longer than the
// field's capacity for the search.
struct Field {
  int col, row, capacity;
};
struct PromptCase {
  std::string name;
  char letter;
  std::string row6;
  std::vector<Field> fields;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptPlaces : public Searches, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptPlaces, ReadEachTextInItsFieldUpToItsCapacity) {
  const PromptCase& c = GetParam();
  MakeSampleCards();
  OpenSearch(c.letter);
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    const Field f = c.fields[i];
    Type(std::string(static_cast<std::size_t>(f.capacity) + 1, 'x'));  // one more than fits
    Then([&, f] {
      SCOPED_TRACE(std::to_string(f.col) + "," + std::to_string(f.row));
      EXPECT_EQ(Text(Centred(c.row6), 6, static_cast<int>(c.row6.size())), c.row6);
      EXPECT_EQ(Attr(Centred(c.row6), 6), kTitle);
      EXPECT_EQ(Text(f.col, f.row, f.capacity), std::string(static_cast<std::size_t>(f.capacity), 'X'));
      EXPECT_EQ(Attr(f.col, f.row), kPromptInput);
      EXPECT_NE(Text(f.col + f.capacity, f.row, 1), "X");
    });
    Press({i + 1 < c.fields.size() ? keys::kEnter : keys::kEsc});
  }
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Members, PromptPlaces,
    ::testing::Values(
        PromptCase{"Name", 'a', "Enter the name to recall: ", {{23, 9, 25}, {23, 10, 25}}},
        PromptCase{"Company", 'b', "Enter the Company name to recall: ", {{23, 11, 35}}},
        PromptCase{"City", 'c', "Enter the City to recall: ", {{23, 15, 20}}},
        PromptCase{"State", 'd', "Enter the State to recall: ", {{50, 15, 2}}},
        PromptCase{"Zip", 'e', "Enter the Zip Code to recall: ", {{60, 15, 5}}},
        PromptCase{"Code", 'f', "Enter the Code to recall: ", {{56, 10, 1}}},
        PromptCase{"Keywords", 'g', "Enter Keyword(s) to recall: ", {{23, 17, 47}}},
        PromptCase{"Address", 'i', "Enter Address to recall: ", {{23, 13, 35}}},
        PromptCase{"Combination", 'k', "Enter the Search Strings to recall: ", {{56, 10, 1}, {23, 17, 47}}}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

// The phone search asks in a window over the card, which stays as it was
// (the back side here), and takes the number as typed, not upper-cased.
TEST_F(Searches, PhoneAsksInItsOwnWindowOverTheSideShown) {
  MakeSampleCards();
  Press({keys::kPgDn});
  OpenSearch('h');
  Type("(41x) 5");
  Then([&] {
    EXPECT_EQ(Text(Centred("Phone Number Search: "), 6, 21), "Phone Number Search: ");
    EXPECT_EQ(Text(15, 9, 1), "╔");
    EXPECT_EQ(Text(65, 13, 1), "╝");
    EXPECT_EQ(Attr(15, 9), 0x5F);
    const std::string hint = "Numbers Only!  No spaces, (), or - .";
    EXPECT_EQ(Text(Centred(hint), 12, static_cast<int>(hint.size())), hint);
    EXPECT_EQ(Text(20, 10, 38), "Enter the number to recall: (41x) 5···");
    EXPECT_EQ(Attr(48, 10), kPromptInput);
    // The back side's header is still there beside the window.
    EXPECT_EQ(Text(10, 8, 8), "ANN ADAM");
  });
  Press({keys::kBackspace, keys::kBackspace, keys::kBackspace, keys::kBackspace});
  Type("3");
  Press({keys::kEnter, 'n'});
  Then([&] {
    EXPECT_EQ(ModeLine(), "1 Card(s).  Listing by Phone Number: 413");
    EXPECT_EQ(Current(), kAdamsAnn);
    EXPECT_EQ(Text(10, 8, 9), "ANN ADAMS");  // still the back side
  });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST(PhoneDigits, DropsBlanksBracketsAndDashesOnly) {
  EXPECT_EQ(search::PhoneDigits("(217) 555-1234"), "2175551234");
  EXPECT_EQ(search::PhoneDigits(" - ()"), "");
  EXPECT_EQ(search::PhoneDigits("55x.5"), "55x.5");
}

}  // namespace
}  // namespace searchtest
