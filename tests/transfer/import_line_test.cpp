// Records of comma-delimited files made into import cards: our export's
// lines with the automatic conversion, the text of UTF-8 and of code page
// 437 files, phones, short records, chosen mappings, and the first lines of
// names that other address books write.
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

CommaRecord RecordOf(const std::string& line) {
  std::istringstream in(line);
  CommaRecordReader reader(in);
  CommaRecord record;
  if (!reader.ReadRecord(record)) record = CommaRecord{};
  return record;
}

struct Parsed {
  ImportLineResult result;
  Card card;
  CardNotes notes;
};

Parsed Parse(const std::string& line, const ImportMapping& mapping = AutomaticMapping(), bool utf8 = true) {
  Parsed parsed;
  parsed.card.Set(cardfile::BackLines(3), "left over");
  parsed.result = ParseImportRecord(RecordOf(line), mapping, utf8, parsed.card, parsed.notes);
  return parsed;
}

// A line of quoted columns, joined as the export writes them.
std::string Quoted(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) line += (i > 0 ? ",\"" : "\"") + columns[i] + "\"";
  return line;
}

const std::vector<std::string> kThirteen = {"smith", "John",   "Acme Inc",   "1 Main St",      "Apt 2",
                                            "Ames",  "ia",     "50010-1234", "(515) 555-1234", "golf",
                                            "",      "tennis", "a"};

TEST(ParseImportRecord, AutomaticConversionMakesCapitalsAndBareDigits) {
  const Parsed parsed = Parse(Quoted(kThirteen));
  EXPECT_FALSE(parsed.result.aborted);
  // Every other field empty, the back line that held text included.
  EXPECT_EQ(FieldsOf(parsed.card), (Fields{{CardField::LastName, "SMITH"},
                                           {CardField::FirstName, "JOHN"},
                                           {CardField::Company, "ACME INC"},
                                           {CardField::Address1, "1 MAIN ST"},
                                           {CardField::Address2, "APT 2"},
                                           {CardField::City, "AMES"},
                                           {CardField::State, "IA"},
                                           {CardField::Zip, "500101234"},
                                           {CardField::Phone, "5155551234"},
                                           {CardField::Note1, "GOLF"},
                                           {CardField::Note3, "TENNIS"},
                                           {CardField::Code, "A"},
                                           {CardField::Tag, "0"}}));
  EXPECT_TRUE(parsed.notes.cut.empty());
}

TEST(ParseImportRecord, TextOfUtf8AndOfCodePage437Files) {
  const struct {
    const char* what;
    std::string last_name;  // the file's bytes of column 1
    bool utf8;
    std::string stored;
    int replaced;
  } cases[] = {
      {"a letter with its capital in the page", "B\xC3\xA4r", true, "B\x8ER", 0},
      {"accents the page has no capital for", "Lef\xC3\xA8vre", true, "LEFEVRE", 0},
      {"letters the page lacks: their plain letter",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       true, "LODZ", 0},
      {"Cyrillic", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", true, "??????", 6},
      {"Chinese", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", true, "???", 3},
      {"a line break in a field", "line 1\nline 2", true, "LINE 1 LINE 2", 0},
      {"code page 437 bytes", "m\x81ller\xE1", false, "M\x9ALLER\xE1", 0},  // sharp s stays
      {"control bytes are kept", "\x1b[31mred", true, "\x1b[31MRED", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> columns = kThirteen;
    columns[0] = c.last_name;
    const Parsed parsed = Parse(Quoted(columns), AutomaticMapping(), c.utf8);
    EXPECT_EQ(parsed.card.Get(CardField::LastName), c.stored);
    EXPECT_EQ(parsed.notes.replaced, c.replaced);
  }
}

TEST(ParseImportRecord, PhonesAreStoredWholeOrGoOnTheBack) {
  const struct {
    std::string written;
    std::string phone;
    std::string back;  // back line 1
  } cases[] = {
      {"(217) 555-0100", "2175550100", ""},
      {"217.555.0100", "2175550100", ""},
      {"1-217-555-0100", "2175550100", ""},
      {"+1 212 555 0100", "2125550100", ""},
      {"555-1234", "5551234", ""},
      {"+49 171 1234567", "+491711234567", ""},
      {"+46 70 123 4567", "+46701234567", ""},
      {"0044 20 7946 0018", "+442079460018", ""},
      {"+49 (0) 171 1234 5678", "", "Phone: +49 (0) 171 1234 5678"},  // fifteen characters
      {"217-555-0100 ext. 23", "", "Phone: 217-555-0100 ext. 23"},
      {"1-800-FLOWERS", "", "Phone: 1-800-FLOWERS"},
      {"020 7946 0018", "", "Phone: 020 7946 0018"},  // eleven digits: no US number
  };
  for (const auto& c : cases) {
    std::vector<std::string> columns = kThirteen;
    columns[8] = c.written;
    const Parsed parsed = Parse(Quoted(columns));
    EXPECT_EQ(parsed.card.Get(CardField::Phone), c.phone) << c.written;
    EXPECT_EQ(parsed.card.Get(cardfile::BackLines(1)), c.back) << c.written;
  }
}

TEST(ParseImportRecord, FieldsTooLongAreCutAndNamed) {
  std::vector<std::string> columns = kThirteen;
  columns[0] = std::string(30, 'z');
  columns[7] = "1-2-3-4-5-6-7-8-9-0-1";  // 21 characters, 11 digits
  const Parsed parsed = Parse(Quoted(columns));
  EXPECT_EQ(parsed.card.Get(CardField::LastName), std::string(25, 'Z'));
  EXPECT_EQ(parsed.card.Get(CardField::Zip), "1234567890");
  EXPECT_EQ(parsed.notes.cut, (std::vector<CardField>{CardField::LastName, CardField::Zip}));
}

TEST(ParseImportRecord, ShortRecordsAbort) {
  std::vector<std::string> twelve(kThirteen.begin(), kThirteen.end() - 1);
  const struct {
    std::string name;
    std::string line;
    int short_column;
    bool store_card;
  } cases[] = {
      {"empty line", "\r\n", 2, false},
      {"four columns", Quoted({"A", "B", "C", "D"}), 5, false},
      {"twelve columns", Quoted(twelve), 13, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.line);
    EXPECT_TRUE(parsed.result.aborted);
    EXPECT_EQ(parsed.result.short_column, c.short_column);
    EXPECT_EQ(parsed.result.store_card, c.store_card);
    EXPECT_EQ(parsed.card.Get(CardField::Code), "");  // the short column stores nothing
  }
  EXPECT_EQ(Parse(Quoted(twelve)).card.Get(CardField::Note3), "TENNIS");
}

TEST(ParseImportRecord, TheLongestExportLineReadsBackWhole) {
  const Card full = testsupport::LongestExportCard();
  const std::string exported = ExportLine(full);
  ASSERT_EQ(exported.size(), kExportLineMax + 2);  // with its CR LF
  const Parsed parsed = Parse(exported);
  EXPECT_FALSE(parsed.result.aborted);
  for (cardfile::CardField field : kLineColumnFields) EXPECT_EQ(parsed.card.Get(field), full.Get(field));
}

TEST(ParseImportRecord, ChosenMappings) {
  const struct {
    std::string name;
    std::vector<std::uint8_t> codes;  // columns 1, 2, ...; the rest not read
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
      {"an e-mail, a mobile phone, a birthday and the back",
       {1, 14, 15, 20, 22},
       "Doe,jd@example.com,+1 555 0100,1/31/1970,\"Met in Paris.\nLikes tea.\"",
       {{CardField::LastName, "DOE"},
        {CardField::Phone, "+15550100"},
        {CardField::BackLine1, "Met in Paris."},
        {CardField::BackLine2, "Likes tea."},
        {CardField::BackLine3, "E-mail: jd@example.com"},
        {CardField::BackLine4, "Birthday: 1970-01-31"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportMapping mapping;
    for (std::uint8_t code : c.codes) mapping.columns.push_back(TargetOfCode(code));
    const Parsed parsed = Parse(c.line, mapping);
    EXPECT_FALSE(parsed.result.aborted);
    Fields want = c.card;
    want[CardField::Tag] = "0";
    EXPECT_EQ(FieldsOf(parsed.card), want);
  }
}

// ---- First lines of names ---------------------------------------------------------

std::vector<std::string> Names(const std::string& line) { return RecordOf(line).fields; }

TEST(MappingOfHeader, TheNamesOtherAddressBooksGiveTheirColumns) {
  const struct {
    const char* what;
    std::string line;
    std::vector<std::string> targets;  // TargetName of each column
  } cases[] = {
      {"Google Contacts",
       "First Name,Last Name,Name Prefix,Organization Name,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,"
       "Phone 1 - Value,Address 1 - City,Labels,Photo",
       {"First Name", "Last Name", "Name prefix", "Company", "not read (it describes another column)",
        "E-mail", "Label of phone 1", "Phone 1 (of its label)", "Address 1: City", "Keywords", "not kept"}},
      {"Outlook",
       "\"Title\",\"First Name\",\"Job Title\",\"Business Street\",\"Home City\",\"Mobile Phone\",\"E-mail "
       "Address\","
       "\"E-mail Type\",\"Birthday\"",
       {"Name prefix", "First Name", "Title", "Address (work): Street", "Address (home): City", "Mobile",
        "E-mail", "not read (it describes another column)", "Birthday"}},
      {"Thunderbird",
       "First Name,Last Name,Display Name,Primary Email,Work Phone,Home ZipCode,Birth Year,Birth Month,Birth "
       "Day,",
       {"First Name", "Last Name", "Name (first and last)", "E-mail", "Phone (work)",
        "Address (home): Postal code", "Birthday (year)", "Birthday (month)", "Birthday (day)", "not kept"}},
      {"abook",
       "NAME,EMAIL,ADDRESS,CITY,ZIP,PHONE,WORKPHONE,MOBILE,NICK",
       {"Name (first and last)", "E-mail", "Address: Street", "Address: City", "Address: Postal code",
        "Phone", "Phone (work)", "Mobile", "not kept"}},
      {"khard",
       "formatted_name,first_name,last_name,organisations,phone,email,webpages",
       {"Name (first and last)", "First Name", "Last Name", "Company", "Phone", "E-mail", "Web"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ImportMapping> mapping = MappingOfHeader(Names(c.line));
    ASSERT_TRUE(mapping.has_value());
    EXPECT_TRUE(mapping->header);
    std::vector<std::string> targets;
    for (const ColumnTarget& target : mapping->columns) targets.push_back(TargetName(target));
    EXPECT_EQ(targets, c.targets);
  }
}

TEST(MappingOfHeader, ALineOfCardsIsNoHeader) {
  for (const std::string& line : {Quoted(kThirteen), std::string("\"SMITH\",\"JOHN\",\"\",\"City\""),
                                  std::string("Phone,Fax"), std::string("Name")}) {
    EXPECT_FALSE(MappingOfHeader(Names(line)).has_value()) << line;
  }
}

TEST(ParseImportRecord, ColumnsByTheirNamesMakeTheFrontAndTheBack) {
  const std::optional<ImportMapping> mapping = MappingOfHeader(Names(
      "Name Prefix,First Name,Last Name,Name Suffix,Company,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,"
      "Phone 2 - Value,E-mail 1 - Value,Address 1 - Label,Address 1 - Street,Address 1 - City,"
      "Address 1 - Postal Code,Address 1 - Country,Address 2 - Label,Address 2 - Street,Address 2 - City,"
      "Nickname,Notes"));
  ASSERT_TRUE(mapping.has_value());
  const Parsed parsed = Parse(
      "Prof. Dr. hab.,Hans-Joachim Maximilian,von Hohenzollern-Sigmaringen,III,Uni Bonn,Work,+49 228 73 0,"
      "Mobile,+49 171 1234567 ::: +49 172 7654321,hj@example.de,Work,Regina-Pacis-Weg "
      "3,Bonn,53113,Germany,Home,"
      "Am Hof 1,K\xC3\xB6ln,Hajo,Prefers letters.",
      *mapping);
  EXPECT_EQ(FieldsOf(parsed.card),
            (Fields{{CardField::FirstName, "HANS-JOACHIM MAXIMILIAN"},   // no room for the prefix
                    {CardField::LastName, "VON HOHENZOLLERN-SIGMARIN"},  // cut
                    {CardField::Company, "UNI BONN"},
                    {CardField::Address1, "REGINA-PACIS-WEG 3"},
                    {CardField::City, "BONN"},
                    {CardField::Zip, "53113"},
                    {CardField::Phone, "+49228730"},
                    {CardField::Tag, "0"},
                    {CardField::BackLine1, "Prefers letters."},
                    {CardField::BackLine2, "E-mail: hj@example.de"},
                    {CardField::BackLine3, "Mobile: +49 171 1234567"},
                    {CardField::BackLine4, "Mobile: +49 172 7654321"},
                    {CardField::BackLine5, "Address (home): Am Hof 1, K\x94ln"},
                    {CardField::BackLine6, "Country: Germany"},
                    {CardField::BackLine7, "Prefix: Prof. Dr. hab."},
                    {CardField::BackLine8, "Suffix: III"}}));
  EXPECT_EQ(parsed.notes.cut, std::vector<CardField>{CardField::LastName});
  EXPECT_EQ(parsed.notes.not_kept, (std::map<std::string, int>{{"Nickname", 1}}));
}

}  // namespace
}  // namespace transfer
