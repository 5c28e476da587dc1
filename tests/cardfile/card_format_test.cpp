#include "cardfile/card_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cardfile {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(PresenceTest, EmptyOrSingleBlankIsAbsent) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},  {" ", false}, {"\x01", false}, {"  ", true},
      {" X", true}, {"A", true},  {"0", true},     {"\xC4", true},  // bytes compare unsigned
  };
  for (const auto& [text, present] : cases) EXPECT_EQ(IsPresent(text), present) << "'" << text << "'";
}

TEST(FormatZip, DashBeforeTheSixthCharacter) {
  const std::vector<Case> cases = {
      {"", ""},
      {"12345", "12345"},
      {"123456", "12345-6"},
      {"123456789", "12345-6789"},
      {"12345-678", "12345-678"},
      {"1234567890", "12345-6789"},  // cut to the field's ten characters
  };
  for (const Case& c : cases) {
    Card card;
    card.Set(CardField::Zip, c.in);
    card.Set(CardField::Phone, "5");
    FormatZip(card);
    EXPECT_EQ(card.Get(CardField::Zip), c.out) << c.in;
    EXPECT_EQ(card.Get(CardField::Phone), "5");
  }
}

TEST(FormatPhone, BracketsAndDashWhenPresent) {
  const std::vector<Case> cases = {
      {"", ""},
      {" ", " "},
      {"5551234567", "(555)123-4567"},
      {"555 1234567", "(555) 12-34567"},     // fixed places, whatever the text holds
      {"12", "(12)-"},                       // past the end the marks are appended
      {"55512345678901", "(555)123-45678"},  // cut to the field's fourteen characters
      {"+4917112345678", "+4917112345678"},  // a country code: as stored
  };
  for (const Case& c : cases) {
    Card card;
    card.Set(CardField::Phone, c.in);
    card.Set(CardField::Note1, "N");
    FormatPhone(card);
    EXPECT_EQ(card.Get(CardField::Phone), c.out) << "'" << c.in << "'";
    EXPECT_EQ(card.Get(CardField::Note1), "N");
  }
}

}  // namespace
}  // namespace cardfile
