// The printed forms to the byte, from small cards: the line counts that keep
// every form in its place on the stock, the indents, the return address, the
// condensed print and the cuts at fixed widths.
#include "print/form_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cardfile/card_format.h"

namespace print {
namespace {

using cardfile::Card;
using cardfile::CardField;
using Fields = std::map<CardField, std::string>;

// Fields that are not listed are left as a new Card has them, which is how the tests below
// describe a card that lacks something.
Card MakeCard(const Fields& fields) {
  Card card;
  for (const auto& [field, text] : fields) card.Set(field, text);
  return card;
}

// Each text followed by CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// `count` empty lines.
std::string Blank(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\r\n";
  return out;
}

// The pieces come without their CR LF, and empty lines are kept, so an index into the result is a
// printed line. "A\r\n\r\n\x12" gives three entries: A, an empty one and the control character.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // a control character ending the form
  return lines;
}

// The line (from 1) that holds `text`, 0 when none does.
int LineOf(const std::string& form, const std::string& text) {
  const std::vector<std::string> lines = SplitLines(form);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Counts line ends and not entries of SplitLines, because a form that closes with a printer code
// has one entry more than it has line feeds.
int CrLfCount(const std::string& text) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

// Has no company, second address line or phone, so forms printed from it show whether missing
// lines are made up for.
const Fields kMary = {{CardField::FirstName, "MARY"},    {CardField::LastName, "JONES"},
                      {CardField::Address1, "1 ELM RD"}, {CardField::City, "SPRING VALLEY"},
                      {CardField::State, "NY"},          {CardField::Zip, "10977"}};
// Fills every address line and the phone, the opposite case to the card above.
const Fields kJohn = {{CardField::FirstName, "JOHN"},
                      {CardField::LastName, "SMITH"},
                      {CardField::Company, "ACME SOFTWARE"},
                      {CardField::Address1, "12 MAIN ST"},
                      {CardField::Address2, "SUITE 4"},
                      {CardField::City, "SPRINGFIELD"},
                      {CardField::State, "IL"},
                      {CardField::Zip, "62701-1234"},
                      {CardField::Phone, "(217)555-1234"}};
// The empty third line is deliberate: it has to keep its place, so that the city stays on the
// fourth line.
const ReturnLines kFrom = {"VELMORE SOFTWARE", "PO BOX 7", "", "SEATTLE WA 98101"};

struct LabelCase {
  // Also becomes the name of the test, so it may hold just letters, digits and underscores, and
  // must be unique within the suite.
  std::string name;
  PrintKind kind;
  Fields card;
  bool include_company;
  std::string bytes;
};

// Found by the test framework through its argument. Without it a failure message would show the
// parameter as raw bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, AreWrittenToTheByte) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(LabelText(c.kind, MakeCard(c.card), c.include_company, kFrom), c.bytes);
}

// Each return line centred on column 20: (length div 2) + 20 wide.
const std::string kFromBlock =
    Lines({"  FROM: ", std::string(12, ' ') + "VELMORE SOFTWARE", std::string(16, ' ') + "PO BOX 7",
           std::string(20, ' '), std::string(12, ' ') + "SEATTLE WA 98101", "", "", "", "  TO: ", ""});

// The heights are fixed: small labels have 6 lines, large ones 9 and shipping labels 18, made of
// the 10 in the sender block and 8 for the recipient. In the case without names, the single blank
// is the separator between first and last name. The three blanks further down are those of an
// empty city line: one before the state and two before the Zip.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Labels,
    ::testing::Values(
        // Without Company and Address2 the fillers keep it at 6 lines.
        LabelCase{"SmallWithoutCompanyOrSecondLine", PrintKind::kLabelsSmall, kMary, true,
                  Lines({"MARY JONES", "1 ELM RD", "SPRING VALLEY NY  10977", "", "", ""})},
        // A company left out by the answer gets its filler line too.
        LabelCase{"SmallCompanyLeftOut", PrintKind::kLabelsSmall, kJohn, false,
                  Lines({"JOHN SMITH", "12 MAIN ST", "SUITE 4", "SPRINGFIELD IL  62701-1234", "", ""})},
        LabelCase{"LargeWithEveryLine", PrintKind::kLabelsLarge, kJohn, true,
                  Lines({"JOHN SMITH", "ACME SOFTWARE", "12 MAIN ST", "SUITE 4", "SPRINGFIELD IL  62701-1234",
                         "", "", "", ""})},
        // No names: the name line is a single blank.
        LabelCase{"SmallWithoutNames",
                  PrintKind::kLabelsSmall,
                  {{CardField::Company, "ACME"}},
                  true,
                  Lines({" ", "ACME", "", "   ", "", ""})},
        LabelCase{"Shipping", PrintKind::kShippingLabels, kMary, true,
                  kFromBlock + Lines({"   MARY JONES", "   1 ELM RD", "   SPRING VALLEY NY  10977", "", "",
                                      "", "", ""})}),
    [](const auto& info) { return info.param.name; });

TEST(ReturnLines, AreCentredOnColumnTwentyOrWrittenInFull) {
  EXPECT_EQ(ReturnLine(""), std::string(20, ' '));
  // Two characters give a width of 2 / 2 + 20 = 21, hence 19 blanks in front.
  EXPECT_EQ(ReturnLine("AB"), std::string(19, ' ') + "AB");
  // For 41 characters the width would be 20 + 20 = 40, less than the text itself, so the line is
  // written in full and not cut. With 40 the width matches exactly and no blank is added.
  const std::string forty_one(41, 'X');
  EXPECT_EQ(ReturnLine(forty_one), forty_one);
  EXPECT_EQ(ReturnLine(std::string(40, 'X')), std::string(40, 'X'));
}

// The forms fed one at a time: each keeps its height whatever the card
// lacks, and the recipient's name stands on its line.
struct FormCase {
  std::string name;
  PrintKind kind;
  int side;
  bool return_wanted;
  // Line ends in the whole form. Forms follow each other on continuous stock, so one line too many
  // or too few would shift every form after it.
  int lines;
  int name_line;  // 0: the form has no name line
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, KeepTheirHeightAndTheirNameLine) {
  const FormCase& c = GetParam();
  // Both cards must give the same height and the same name line, although one has two address
  // lines more than the other.
  for (const Fields& fields : {kMary, kJohn}) {
    const std::string form = FormBodyText(c.kind, c.side, MakeCard(fields), true, c.return_wanted, kFrom);
    EXPECT_EQ(CrLfCount(form), c.lines) << fields.at(CardField::LastName);
    if (c.name_line != 0) {
      EXPECT_EQ(LineOf(form, fields.at(CardField::FirstName) + " " + fields.at(CardField::LastName)),
                c.name_line);
    }
    EXPECT_EQ(LineOf(form, "PO BOX 7"), c.return_wanted && c.side == kFrontSide ? 2 : 0);
  }
}

// Without its return address the Christmas envelope is 37 lines instead of 32, and the name moves
// from 21 back to 16 when the address is there. Both differ by 5, so the part from the name
// downwards has the same height. The business envelope keeps 26 and 13 either way.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Forms,
    ::testing::Values(
        FormCase{"BusinessWithReturn", PrintKind::kBusinessEnvelopes, kFrontSide, true, 26, 13},
        FormCase{"BusinessWithoutReturn", PrintKind::kBusinessEnvelopes, kFrontSide, false, 26, 13},
        FormCase{"Small", PrintKind::kSmallEnvelopes, kFrontSide, true, 23, 11},
        FormCase{"ChristmasWithReturn", PrintKind::kChristmasEnvelopes, kFrontSide, true, 32, 16},
        FormCase{"ChristmasWithoutReturn", PrintKind::kChristmasEnvelopes, kFrontSide, false, 37, 21},
        FormCase{"PostCardFront", PrintKind::kPostCards, kFrontSide, false, 24, 11},
        FormCase{"PostCardBack", PrintKind::kPostCards, kBackSide, true, 24, 0}),
    [](const auto& info) { return info.param.name; });

TEST(Forms, BusinessEnvelopeIndentsTheRecipientAndWritesTheReturnFromColumnOne) {
  const std::string form =
      FormBodyText(PrintKind::kBusinessEnvelopes, kFrontSide, MakeCard(kMary), true, true, kFrom);
  const std::string indent(39, ' ');
  EXPECT_EQ(form,
            Lines({"VELMORE SOFTWARE", "PO BOX 7", "", "SEATTLE WA 98101"}) + Blank(8) +
                Lines({indent + "MARY JONES", indent + "1 ELM RD", indent + "SPRING VALLEY NY  10977"}) +
                Blank(11));
}

TEST(Forms, ChristmasEnvelopePrintsTheReturnAddressCondensed) {
  const std::string form =
      FormBodyText(PrintKind::kChristmasEnvelopes, kFrontSide, MakeCard(kMary), true, true, kFrom);
  // 19 is the code that starts condensed print, the 16 letters of the first return line and its CR
  // LF.
  EXPECT_EQ(form.substr(0, 19), "\x0fVELMORE SOFTWARE\r\n");
  // Condensed print ends at the start of the line after the fourth line.
  EXPECT_NE(form.find("SEATTLE WA 98101\r\n\x12\r\n"), std::string::npos);
  // Each code must appear exactly once. A missing end code would leave the printer condensed for
  // the recipient's address and for whatever is printed next.
  EXPECT_EQ(std::count(form.begin(), form.end(), '\x0f'), 1);
  EXPECT_EQ(std::count(form.begin(), form.end(), '\x12'), 1);
  const std::string without =
      FormBodyText(PrintKind::kChristmasEnvelopes, kFrontSide, MakeCard(kMary), true, false, kFrom);
  // With no return address there is nothing to condense, so neither code may be sent.
  EXPECT_EQ(without.find_first_of("\x0f\x12"), std::string::npos);
}

TEST(Forms, PostCardBackPrintsEveryBackLineEvenEmptyOnes) {
  Card card = MakeCard(kMary);
  card.Set(cardfile::BackLines(1), "DEAR MARY,");
  card.Set(cardfile::BackLines(11), "BYE");
  EXPECT_EQ(FormBodyText(PrintKind::kPostCards, kBackSide, card, true, true, kFrom),
            Blank(9) + Lines({"DEAR MARY,"}) + Blank(9) + Lines({"BYE"}) + Blank(4));
}

TEST(IndexCards, FrontOfACardWithoutNamesStartsWithItsCompanyAndStays18Lines) {
  // The trailing blanks of the first note are expected to be gone in print. The second note is
  // missing, yet keeps its line as 19 blanks, so the third stays in its place.
  Card card = MakeCard({{CardField::Company, "ACME"},
                        {CardField::Address1, "12 MAIN ST"},
                        {CardField::City, "SPRINGFIELD"},
                        {CardField::State, "IL"},
                        {CardField::Zip, "62701"},
                        {CardField::Phone, "(217)555-1234"},
                        {CardField::Note1, "GOLF   "},
                        {CardField::Note3, "TENNIS"}});
  const std::string nine(9, ' ');
  const std::string nineteen(19, ' ');
  const std::string keywords = nine + "\x0f" + "Keywords: GOLF";
  // One line more for the missing names, so the card stays 18 lines.
  EXPECT_EQ(IndexCardFrontText(card),
            Lines({"ACME", "", "Phone# (217)555-1234", "", "\x0f" + nine + "ACME", nine + "12 MAIN ST ",
                   nine + "SPRINGFIELD, IL  62701", "", keywords, nineteen, nineteen + "TENNIS"}) +
                Blank(7) + "\x12");
}

TEST(IndexCards, FrontWithNamesAndCompanyHasNoExtraLines) {
  const std::string front = IndexCardFrontText(MakeCard(kJohn));
  EXPECT_EQ(CrLfCount(front), 18);
  // The first name is filled to 20 characters, so JOHN is followed by 16 blanks.
  EXPECT_EQ(SplitLines(front)[0], "SMITH, JOHN" + std::string(16, ' '));
  // The nine blanks are part of the search, which checks the indent along with the line.
  EXPECT_EQ(LineOf(front, "         JOHN SMITH"), 5);
  EXPECT_EQ(LineOf(front, "         ACME SOFTWARE"), 6);
}

TEST(IndexCards, FirstNameFieldIsTwentyWideAndCutWithTheMark) {
  // 19 characters is the longest name printed whole. One of 20 would fill the field exactly, but
  // is already cut to 19 plus the mark.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ANN", "ANN" + std::string(17, ' ')},
      {std::string(19, 'A'), std::string(19, 'A') + " "},
      {std::string(20, 'B'), std::string(19, 'B') + "\x1a"},
      {std::string(25, 'C'), std::string(19, 'C') + "\x1a"},
  };
  for (const auto& [first, field] : cases) {
    const Card card = MakeCard({{CardField::FirstName, first}, {CardField::LastName, "LEE"}});
    EXPECT_EQ(IndexCardFirstName(card), field) << first;
    EXPECT_EQ(SplitLines(IndexCardFrontText(card))[0], "LEE, " + field);
  }
}

TEST(IndexCards, BackIsCondensedAnd18Lines) {
  Card card;
  card.Set(cardfile::BackLines(2), "SECOND");
  const std::string back = IndexCardBackText(card);
  // The first and last characters are checked because the printer has to be condensed before any
  // text and back to normal after the last line feed.
  EXPECT_EQ(back.front(), '\x0f');
  EXPECT_EQ(back.back(), '\x12');
  EXPECT_EQ(CrLfCount(back), 18);
  EXPECT_EQ(LineOf(back, "SECOND"), 4);
}

TEST(AddressBook, CardBlockWithKeywordsInCondensedPrint) {
  Card card = MakeCard(kJohn);
  // The trailing blanks are dropped before the notes are joined. The two blanks between GOLF and
  // PARTY in the result are the separators around the empty second note. The 12 characters are
  // then filled with 103 blanks to the fixed width of 115.
  card.Set(CardField::Note1, "GOLF  ");
  card.Set(CardField::Note2, "");
  card.Set(CardField::Note3, "PARTY");
  const std::string nine(9, ' ');
  EXPECT_EQ(
      AddressBookCardText(card),
      Lines({std::string(80, '-'), "SMITH, JOHN      Phone# (217)555-1234", "", nine + "JOHN SMITH",
             nine + "ACME SOFTWARE", nine + "12 MAIN ST SUITE 4", nine + "SPRINGFIELD, IL  62701-1234", "",
             nine +
                 "\x0f"
                 "Keywords: " +
                 std::string(" GOLF  PARTY") + std::string(103, ' ')}) +
          "\x12");
}

TEST(AddressBook, HeadingWithoutNamesOrCompanyAndAddressOnOneLine) {
  const Card card = MakeCard({{CardField::Phone, "(217)555-1234"}, {CardField::Address1, "12 MAIN ST"}});
  // The phone still stands behind ten blanks when there is no name or company to put before it.
  EXPECT_EQ(BookHeading(card), "          Phone# (217)555-1234");
  // Index 3 is the line after the rule, the heading and an empty line. With no names and no
  // company the address moves up to it, since this block adds no fillers in their place.
  EXPECT_EQ(SplitLines(AddressBookCardText(card))[3], "         12 MAIN ST ");
}

TEST(AddressBook, KeywordsOfMoreThan115CharactersAreCut) {
  Card card;
  // Three notes of 47 with a blank before each make 3 x 48 = 144 characters. The cut leaves 114 of
  // them and puts the mark in the last place.
  card.Set(CardField::Note1, std::string(47, 'A'));
  card.Set(CardField::Note2, std::string(47, 'B'));
  card.Set(CardField::Note3, std::string(47, 'C'));
  const std::string text = KeywordText(card);
  ASSERT_EQ(text.size(), 115u);
  EXPECT_EQ(text.back(), '\x1a');
  EXPECT_EQ(
      text.substr(0, 114),
      (" " + std::string(47, 'A') + " " + std::string(47, 'B') + " " + std::string(47, 'C')).substr(0, 114));
  // An empty card still gives its three separators, filled to the same 115 characters.
  EXPECT_EQ(KeywordText(Card()), std::string(3, ' ') + std::string(112, ' '));
}

TEST(BookHeaders, TitleCentredAndEmptyTitleBlank) {
  EXPECT_EQ(AddressBookPageHeader(""),
            Lines({std::string(32, ' ') + "Cardello", "", std::string(40, ' '), ""}));
  // FRIENDS has 7 letters: 7 / 2 + 40 = 43 is the width, so 36 blanks come first. An empty title
  // leaves the 40 blanks seen above.
  EXPECT_EQ(AddressBookPageHeader("FRIENDS"),
            Lines({std::string(32, ' ') + "Cardello", "", std::string(36, ' ') + "FRIENDS", ""}));
  EXPECT_EQ(PhoneBookPageHeader(""),
            Lines({"", std::string(59, ' ') + "Cardello", "", std::string(68, ' '), ""}));
}

TEST(PhoneBook, LineOfDotLeadersIs132Characters) {
  const std::string line = PhoneBookLine(MakeCard(kJohn));
  // The name column is 30 wide and the address 86, both filled with dots. With the 16 characters
  // of the phone part that makes 132, and CR LF brings the string to 134.
  const std::string name = Filled("   SMITH, JOHN", 30, '.');
  const std::string address = Filled("  12 MAIN ST SUITE 4 SPRINGFIELD, IL 62701-1234", 86, '.');
  EXPECT_EQ(line, name + address + "  (217)555-1234 \r\n");
  EXPECT_EQ(line.size(), 134u);
  // A company stands in for the names; long parts are cut at their width.
  Card company = MakeCard({{CardField::Company, std::string(35, 'Q')},
                           {CardField::Address1, std::string(35, 'S')},
                           {CardField::Address2, std::string(35, 'T')},
                           {CardField::City, "X"}});
  const std::string cut = PhoneBookLine(company);
  // Three blanks of indent leave room for 27 of the 35 letters, and unlike on the index card no
  // mark shows the cut.
  EXPECT_EQ(cut.substr(0, 30), "   " + std::string(27, 'Q'));
  // The card has no phone, so an unchanged length shows that the phone column is filled too.
  EXPECT_EQ(cut.size(), 134u);
}

}  // namespace
}  // namespace print
