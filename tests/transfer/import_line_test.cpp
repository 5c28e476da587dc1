#include "transfer/import_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/card_file_fixture.h"
#include "support/full_width_card.h"
#include "transfer/export_line.h"

namespace transfer {
namespace {

using cardfile::Card;
using cardfile::CardField;
using cardfiletest::Fields;
using cardfiletest::FieldsOf;

std::vector<std::string> ReadAll(const std::string& text, std::size_t block = ImportLineReader::kBlockSize) {
  std::istringstream in(text);
  ImportLineReader reader(in, block);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

// A line of quoted columns, joined as the export writes them.
std::string Quoted(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += ',';
    line += '"' + columns[i] + '"';
  }
  return line;
}

const std::vector<std::string> kThirteen = {"smith", "John",   "Acme Inc",   "1 Main St",      "Apt 2",
                                            "Ames",  "ia",     "50010-1234", "(515) 555-1234", "golf",
                                            "",      "tennis", "a"};

TEST(ImportLineReader, LineEndsAndLongLines) {
  const std::string long_line(kImportLineMax, 'x');
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},  // no break after the last line
      {"\r\n\r\n", {"", ""}},
      {"a\rb\r\n", {"a", "b"}},  // a lone CR ends a line too
      {"a\r", {"a"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\n\rb\r\r\n", {"a", "", "b", ""}},  // LF then CR are two line ends
      // Lines up to the limit are read whole; a longer one comes back one
      // character past the limit, so that it can be told apart.
      {long_line + "\r\nnext\r\n", {long_line, "next"}},
      {long_line + "yz\r\nnext", {long_line + "y", "next"}},
      {std::string(3 * kImportLineMax, 'y'), {std::string(kImportLineMax + 1, 'y')}},
  };
  // Line ends and lines across the reader's blocks.
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, ImportLineReader::kBlockSize}) {
    for (const auto& c : cases)
      EXPECT_EQ(ReadAll(c.text, block), c.lines) << c.text.substr(0, 20) << ", block " << block;
  }
}

TEST(IsCommaDelimited, FirstOrLastCharacterIsAQuote) {
  EXPECT_TRUE(IsCommaDelimited("\"a\",\"b\""));
  EXPECT_TRUE(IsCommaDelimited("a,\"b\""));
  EXPECT_TRUE(IsCommaDelimited("\"a,b"));
  EXPECT_FALSE(IsCommaDelimited("a,b,c"));
  EXPECT_FALSE(IsCommaDelimited(""));
}

TEST(ParseImportLine, AutomaticConversionMakesCapitalsAndBareDigits) {
  Card card;
  card.Set(cardfile::BackLines(3), "left over");
  const ImportLineResult result = ParseImportLine(Quoted(kThirteen), AutomaticMapping(), card);
  EXPECT_FALSE(result.aborted);
  EXPECT_TRUE(result.store_card);
  // Every other field empty, the back line that held text included.
  EXPECT_EQ(FieldsOf(card), (Fields{{CardField::LastName, "SMITH"},
                                    {CardField::FirstName, "JOHN"},
                                    {CardField::Company, "ACME INC"},
                                    {CardField::Address1, "1 MAIN ST"},
                                    {CardField::Address2, "APT 2"},
                                    {CardField::City, "AMES"},
                                    {CardField::State, "IA"},
                                    {CardField::Zip, "500101234"},
                                    {CardField::Phone, "515 5551234"},  // blanks stay
                                    {CardField::Note1, "GOLF"},
                                    {CardField::Note3, "TENNIS"},
                                    {CardField::Code, "A"},
                                    {CardField::Tag, "0"}}));
}

TEST(ParseImportLine, LettersBecomeCapitalsAndTextIsCutAfterConversion) {
  std::vector<std::string> columns = kThirteen;
  columns[0] = "m\x81ller-\xE1" + std::string(30, 'z');  // u umlaut has a capital, sharp s none
  columns[7] = "1-2-3-4-5-6-7-8-9-0-1";                  // 21 characters, 11 digits
  columns[8] = "((555))-12";
  Card card;
  ParseImportLine(Quoted(columns), AutomaticMapping(), card);
  EXPECT_EQ(card.Get(CardField::LastName), "M\x9ALLER-\xE1" + std::string(17, 'Z'));
  EXPECT_EQ(card.Get(CardField::Zip), "1234567890");
  EXPECT_EQ(card.Get(CardField::Phone), "55512");
}

TEST(ParseImportLine, BlankAfterACommaReadsAnEmptyFieldAndShiftsTheNext) {
  // "SMITH", "JOHN","ACME",...: column 2 lands on the opening quote of JOHN
  // and reads nothing, column 3 starts inside JOHN, and from column 4 on each
  // column reads the value meant for the one before it.
  std::string line = Quoted({"SMITH"}) + ", " +
                     Quoted({"JOHN", "ACME", "1 MAIN", "", "AMES", "IA", "50010", "", "", "", "", "A"});
  Card card;
  const ImportLineResult result = ParseImportLine(line, AutomaticMapping(), card);
  EXPECT_FALSE(result.aborted);
  EXPECT_EQ(FieldsOf(card), (Fields{{CardField::LastName, "SMITH"},
                                    {CardField::Company, "HN"},
                                    {CardField::Address1, "ACME"},
                                    {CardField::Address2, "1 MAIN"},
                                    {CardField::State, "AM"},
                                    {CardField::Zip, "IA"},
                                    {CardField::Phone, "50010"},
                                    {CardField::Tag, "0"}}));
}

TEST(ParseImportLine, ShortLinesAbort) {
  std::vector<std::string> twelve(kThirteen.begin(), kThirteen.end() - 1);
  const struct {
    std::string name;
    std::string line;
    int short_column;
    bool store_card;
  } cases[] = {
      {"empty line", "", 1, false},
      {"no closing quote in column 1", "\"SMITH", 1, false},
      {"four columns", Quoted({"A", "B", "C", "D"}), 5, false},
      {"column 13 without its closing quote", Quoted(twelve) + ",\"A", 13, true},
      {"twelve columns", Quoted(twelve), 13, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Card card;
    const ImportLineResult result = ParseImportLine(c.line, AutomaticMapping(), card);
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(result.short_column, c.short_column);
    EXPECT_EQ(result.store_card, c.store_card);
    EXPECT_EQ(card.Get(CardField::Code), "");  // the short column stores nothing
  }
}

TEST(ParseImportLine, TheLongestExportLineReadsBackWhole) {
  const Card full = testsupport::LongestExportCard();
  const std::string exported = ExportLine(full);
  std::istringstream in(exported + exported);
  ImportLineReader reader(in);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  ASSERT_EQ(line.size(), kExportLineMax);
  Card card;
  const ImportLineResult result = ParseImportLine(line, AutomaticMapping(), card);
  EXPECT_FALSE(result.aborted);
  for (cardfile::CardField field : kLineColumnFields) EXPECT_EQ(card.Get(field), full.Get(field));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line.size(), kExportLineMax);
}

TEST(ParseImportLine, ChosenMappings) {
  const struct {
    std::string name;
    std::vector<std::uint8_t> codes;  // columns 1, 2, ...; the rest 0
    std::string line;
    Fields card;  // Tag "0" besides
  } cases[] = {
      // "Start Conversion" chosen for field 4: three columns, a line of three is enough.
      {"three columns",
       {1, 2, 3},
       Quoted({"Doe", "Jane", "Zeta"}),
       {{CardField::LastName, "DOE"}, {CardField::FirstName, "JANE"}, {CardField::Company, "ZETA"}}},
      {"read beyond three",
       {1, 2, 3},
       Quoted(kThirteen),
       {{CardField::LastName, "SMITH"}, {CardField::FirstName, "JOHN"}, {CardField::Company, "ACME INC"}}},
      {"Not found skips a column",
       {1, kNotFoundCode, 2},
       Quoted({"Doe", "x", "Jane"}),
       {{CardField::LastName, "DOE"}, {CardField::FirstName, "JANE"}}},
      {"columns in another order",
       {6, 1, 2},
       Quoted({"Ames", "Doe", "Jane"}),
       {{CardField::LastName, "DOE"}, {CardField::FirstName, "JANE"}, {CardField::City, "AMES"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportMapping mapping{};
    for (std::size_t k = 0; k < c.codes.size(); ++k) mapping[k + 1] = c.codes[k];
    Card card;
    const ImportLineResult result = ParseImportLine(c.line, mapping, card);
    EXPECT_FALSE(result.aborted);
    Fields want = c.card;
    want[CardField::Tag] = "0";
    EXPECT_EQ(FieldsOf(card), want);
  }
}

TEST(ParseField, UnmappedColumnLeavesThePosition) {
  const std::string line = Quoted({"AB", "CD"});
  ImportLineState state{line};
  Card card;
  ParseField(state, kSkipColumnCode, card);
  EXPECT_EQ(state.position, 0u);
  ParseField(state, 1, card);
  EXPECT_EQ(state.position, 4u);  // on the closing quote
  state.column = 2;
  ParseField(state, 2, card);
  EXPECT_EQ(card.Get(CardField::FirstName), "CD");
  EXPECT_FALSE(state.aborted);
}

}  // namespace
}  // namespace transfer
