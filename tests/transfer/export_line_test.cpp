#include "transfer/export_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "transfer/import_line.h"

namespace transfer {
namespace {

using cardfile::Card;
using cardfile::CardField;

TEST(ExportLine, CardWithOnlyALastName) {
  Card card;
  card.Set(CardField::LastName, "SMITH");
  card.Set(CardField::Tag, "1");
  card.Set(cardfile::BackLines(1), "not exported");
  EXPECT_EQ(ExportLine(card),
            "\"SMITH\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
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

TEST(ExportLine, TextGoesOutWithoutEscapingAndFullCardsReachTheLongestLine) {
  Card card;
  card.Set(CardField::Note1, "say \"hi\", twice");
  EXPECT_NE(ExportLine(card).find(",\"say \"hi\", twice\","), std::string::npos);

  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    card.Set(static_cast<CardField>(i), std::string(60, '9'));
  }
  EXPECT_EQ(ExportLine(card).size(), kExportLineMax + 2);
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

  std::istringstream in(ExportLine(original));
  ImportLineReader reader(in);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  Card back;
  const ImportLineResult result = ParseImportLine(line, AutomaticMapping(), back);
  ASSERT_FALSE(result.aborted);
  for (CardField field : kLineColumnFields) {
    std::string expected = original.Get(field);
    for (char& c : expected) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(back.Get(field), expected) << static_cast<int>(field);
  }
  EXPECT_EQ(back.Get(CardField::Zip), "503091234");
  EXPECT_EQ(back.Get(CardField::Phone), "5155550199");
  EXPECT_EQ(back.Get(CardField::Tag), "0");
  EXPECT_EQ(back.Get(cardfile::BackLines(2)), "");
  EXPECT_FALSE(reader.ReadLine(line));
}

}  // namespace
}  // namespace transfer
