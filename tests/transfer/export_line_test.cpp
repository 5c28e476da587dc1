#include "transfer/export_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/card_file_fixture.h"
#include "support/full_width_card.h"
#include "transfer/comma_reader.h"
#include "transfer/import_line.h"

namespace transfer {
namespace {

using cardfile::Card;
using cardfile::CardField;
using cardfiletest::Fields;
using cardfiletest::FieldsOf;

TEST(ExportLine, CardWithOnlyALastName) {
  Card card;
  card.Set(CardField::LastName, "SMITH");
  card.Set(CardField::Tag, "1");
  card.Set(cardfile::BackLines(1), "not exported");
  EXPECT_EQ(ExportLine(card), "\"SMITH\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(ExportLine, ZipAndPhoneAreFormattedOnACopy) {
  const struct {
    std::string zip, phone, line;
  } cases[] = {
      {"50010", "", "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"50010\",\"\",\"\",\"\",\"\",\"\"\r\n"},
      {"500101234", "5155551234",
       "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"50010-1234\",\"(515)555-1234\",\"\",\"\",\"\","
       "\"\"\r\n"},
      {"", " ", "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\" \",\"\",\"\",\"\",\"\"\r\n"},
  };
  for (const auto& c : cases) {
    Card card;
    card.Set(CardField::Zip, c.zip);
    card.Set(CardField::Phone, c.phone);
    EXPECT_EQ(ExportLine(card), c.line);
    EXPECT_EQ(card.Get(CardField::Zip), c.zip);
    EXPECT_EQ(card.Get(CardField::Phone), c.phone);
  }
}

TEST(ExportLine, AQuoteIsWrittenTwiceAndFullCardsReachTheLongestLine) {
  Card card;
  card.Set(CardField::Note1, "say \"hi\", twice");
  EXPECT_NE(ExportLine(card).find(",\"say \"\"hi\"\", twice\","), std::string::npos);

  EXPECT_EQ(ExportLine(testsupport::FullWidthCard()).size(), kExportLineMax + 2);
}

TEST(ExportLine, InUtf8EveryByteIsItsCharacter) {
  Card card;
  card.Set(CardField::LastName, "M\x9aLLER");
  card.Set(CardField::City, "K\x99LN \x1b");
  EXPECT_EQ(
      ExportLine(card, ExportText::kUtf8),
      "\"M\u00dcLLER\",\"\",\"\",\"\",\"\",\"K\u00d6LN \u2190\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(ExportLine, ReadsBackThroughTheAutomaticConversion) {
  Card original;
  original.Set(CardField::FirstName, "Mary Ann");
  original.Set(CardField::LastName, "o'Brien");
  original.Set(CardField::Company, "Widgets & co");
  original.Set(CardField::Address1, "12 Elm st");
  original.Set(CardField::City, "Des Moines");
  original.Set(CardField::State, "ia");
  original.Set(CardField::Zip, "503091234");
  original.Set(CardField::Phone, "5155550199");
  original.Set(CardField::Note1, "friends, golf");
  original.Set(CardField::Note3, "x");
  original.Set(CardField::Code, "b");
  original.Set(CardField::Tag, "1");
  original.Set(cardfile::BackLines(2), "back side");

  original.Set(CardField::Address2, "the \"Old\" Mill, \"\"");
  for (const ExportText text : {ExportText::kCp437, ExportText::kUtf8}) {
    std::istringstream in(ExportLine(original, text) + ExportLine(original, text));
    const bool utf8 = IsUtf8Text(in);
    CommaRecordReader reader(in);
    CommaRecord record;
    ASSERT_TRUE(reader.ReadRecord(record));
    Card back;
    CardNotes notes;
    const ImportLineResult result = ParseImportRecord(record, AutomaticMapping(), utf8, back, notes);
    ASSERT_FALSE(result.aborted);
    // In capitals, Zip and Phone bare again; neither the tag nor the back side
    // travels.
    EXPECT_EQ(FieldsOf(back), (Fields{{CardField::FirstName, "MARY ANN"},
                                      {CardField::LastName, "O'BRIEN"},
                                      {CardField::Company, "WIDGETS & CO"},
                                      {CardField::Address1, "12 ELM ST"},
                                      {CardField::Address2, "THE \"OLD\" MILL, \"\""},
                                      {CardField::City, "DES MOINES"},
                                      {CardField::State, "IA"},
                                      {CardField::Zip, "503091234"},
                                      {CardField::Phone, "5155550199"},
                                      {CardField::Note1, "FRIENDS, GOLF"},
                                      {CardField::Note3, "X"},
                                      {CardField::Code, "B"},
                                      {CardField::Tag, "0"}}));
    ASSERT_TRUE(reader.ReadRecord(record));  // the second line, in step
    EXPECT_EQ(record.fields.size(), 13u);
    EXPECT_FALSE(reader.ReadRecord(record));
  }
}

}  // namespace
}  // namespace transfer
