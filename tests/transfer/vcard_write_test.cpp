#include "transfer/vcard_write.h"

#include <gtest/gtest.h>

#include "support/card_file_fixture.h"

namespace {

using cardfile::CardField;
using cardfiletest::Fields;
using cardfiletest::MakeCard;

// A card's vCard after its first three lines, which are always the same.
std::string Body(const cardfile::Card& card) {
  const std::string text = transfer::VCardOf(card);
  const std::string head = "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Cardello//Cardello ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::size_t body = text.find("//EN\r\n");
  EXPECT_NE(body, std::string::npos);
  return text.substr(body + 6);
}

TEST(VCardWrite, EveryFieldGoesToItsPropertyEscapedAndInUtf8) {
  const Fields fields = {
      {CardField::FirstName, "JOHN"},
      {CardField::LastName, "M\x81LLER"},
      {CardField::Company, "SMITH, JONES; CO"},
      {CardField::Address1, "1 MAIN ST"},
      {CardField::Address2, "APT 2\\B"},
      {CardField::City, "SALEM"},
      {CardField::State, "MA"},
      {CardField::Zip, "019701234"},
      {CardField::Phone, "9785551234"},
      {CardField::Note1, "GOLF, TENNIS"},
      {CardField::Note3, "CLUB"},
      {CardField::Code, "A"},
      {CardField::Tag, "1"},
      {cardfile::BackLines(1),
       "Met in \x9c"
       "1990."},
      {cardfile::BackLines(3), "Call after 6."},
  };
  EXPECT_EQ(Body(MakeCard(fields)),
            "FN:JOHN M\u00fcLLER\r\n"
            "N:M\u00fcLLER;JOHN;;;\r\n"
            "ORG:SMITH\\, JONES\\; CO\r\n"
            "ADR:;;1 MAIN ST\\nAPT 2\\\\B;SALEM;MA;01970-1234;\r\n"
            "TEL;TYPE=voice:(978) 555-1234\r\n"
            "CATEGORIES:GOLF\\, TENNIS,,CLUB\r\n"
            "NOTE:Met in \u00a31990.\\n\\nCall after 6.\r\n"
            "X-CARDELLO-CODE:A\r\n"
            "X-CARDELLO-TAG:1\r\n"
            "END:VCARD\r\n");
}

TEST(VCardWrite, EmptyFieldsAreLeftOutButFNAndNAreAlwaysThere) {
  const struct {
    Fields fields;
    std::string body;
  } cases[] = {
      {{}, "FN:\r\nN:;;;;\r\n"},
      {{{CardField::Company, "ACME"}}, "FN:ACME\r\nN:;;;;\r\nORG:ACME\r\n"},
      {{{CardField::LastName, "CHER"}, {CardField::Zip, "SW1A 1AA"}},
       "FN:CHER\r\nN:CHER;;;;\r\nADR:;;;;;SW1A 1AA;\r\n"},
      {{{CardField::Address2, "PO BOX 9"}, {CardField::Phone, "5551234"}},
       "FN:\r\nN:;;;;\r\nADR:;;\\nPO BOX 9;;;;\r\nTEL;TYPE=voice:5551234\r\n"},
      {{{CardField::Tag, "0"}, {cardfile::BackLines(11), "last"}},
       "FN:\r\nN:;;;;\r\nNOTE:\\n\\n\\n\\n\\n\\n\\n\\n\\n\\nlast\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body(MakeCard(c.fields)), c.body + "END:VCARD\r\n");
  }
}

TEST(VCardWrite, ControlBytesOfACardGoOutAsTheirGlyphs) {
  const std::string text = transfer::VCardOf(MakeCard({{CardField::LastName, "A\x1b[2J\x07"}}));
  EXPECT_NE(text.find("N:A\u2190[2J\u2022;"), std::string::npos);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    EXPECT_FALSE(c < 32 || c == 127) << i;
  }
}

}  // namespace
