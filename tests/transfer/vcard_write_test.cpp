#include "transfer/vcard_write.h"

#include <gtest/gtest.h>

#include "support/card_file_fixture.h"

namespace {

using cardfile::CardField;
using cardfiletest::Fields;
using cardfiletest::MakeCard;

// A card's vCard after its first three lines, which are always the same.
std::string Body(const cardfile::Card& card, std::string_view uid = {}) {
  const std::string text = transfer::VCardOf(card, uid);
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
  EXPECT_EQ(Body(MakeCard(fields), "urn:uuid:0d5c0b4e-8c5b-4b0e-9f0a-000000000001"),
            "UID:urn:uuid:0d5c0b4e-8c5b-4b0e-9f0a-000000000001\r\n"
            "FN:JOHN M\u00fcLLER\r\n"
            "N:M\u00fcLLER;JOHN;;;\r\n"
            "ORG:SMITH\\, JONES\\; CO\r\n"
            "CATEGORIES:GOLF\\, TENNIS,,CLUB\r\n"
            "NOTE:Met in \u00a31990.\\n\\nCall after 6.\r\n"
            "ADR;PREF=1:;;1 MAIN ST\\nAPT 2\\\\B;SALEM;MA;01970-1234;\r\n"
            "TEL;TYPE=voice,work;PREF=1:(978) 555-1234\r\n"
            "X-CARDELLO-CODE:A\r\n"
            "X-CARDELLO-TAG:1\r\n"
            "END:VCARD\r\n");
}

// The labelled lines that end the back become their properties; a line that
// only looks like one among the notes stays in NOTE.
TEST(VCardWrite, TheLabelledLinesAtTheEndOfTheBackAreProperties) {
  const Fields fields = {
      {CardField::LastName, "SMITH"},
      {cardfile::BackLines(1), "Web: this one is a note"},
      {cardfile::BackLines(2), "A note."},
      {cardfile::BackLines(3), "E-mail: ann@example.com"},
      {cardfile::BackLines(4), "Mobile: +49 171 1234567"},
      {cardfile::BackLines(5), "Phone (home): 555-0100"},
      {cardfile::BackLines(6), "Fax: 555-0101"},
      {cardfile::BackLines(7), "Birthday: 1970-01-31"},
      {cardfile::BackLines(8), "Address (work): 3 Rue de la Paix, Paris"},
      {cardfile::BackLines(9), "Country: France"},
      {cardfile::BackLines(10), "Title: Baker; Owner"},
      {cardfile::BackLines(11), "Prefix: Dr."},
  };
  EXPECT_EQ(Body(MakeCard(fields)),
            "FN:SMITH\r\n"
            "N:SMITH;;;Dr.;\r\n"
            "NOTE:Web: this one is a note\\nA note.\r\n"
            "EMAIL:ann@example.com\r\n"
            "TEL;TYPE=cell:+49 171 1234567\r\n"
            "TEL;TYPE=home,voice:555-0100\r\n"
            "TEL;TYPE=fax:555-0101\r\n"
            "BDAY:19700131\r\n"
            "ADR;TYPE=work:;;3 Rue de la Paix\\, Paris;;;;\r\n"
            "TITLE:Baker\\; Owner\r\n"
            "ADR;PREF=1:;;;;;;France\r\n"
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
       "FN:CHER\r\nN:CHER;;;;\r\nADR;PREF=1:;;;;;SW1A 1AA;\r\n"},
      {{{CardField::Address2, "PO BOX 9"}, {CardField::Phone, "5551234"}},
       "FN:\r\nN:;;;;\r\nADR;PREF=1:;;\\nPO BOX 9;;;;\r\nTEL;TYPE=voice,home;PREF=1:5551234\r\n"},
      {{{CardField::Tag, "0"}, {cardfile::BackLines(11), "last"}},
       "FN:\r\nN:;;;;\r\nNOTE:\\n\\n\\n\\n\\n\\n\\n\\n\\n\\nlast\r\n"},
      {{{cardfile::BackLines(2), "Birthday: 31 Jan"}},
       "FN:\r\nN:;;;;\r\nNOTE:\r\nBDAY;VALUE=text:31 Jan\r\n"},  // an empty first line stays a note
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
