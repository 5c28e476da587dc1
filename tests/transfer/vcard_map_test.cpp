// vCards in the shapes that other address books write, and what cards they
// make: the examples of RFC 6350 and RFC 2426, a phone's 3.0 export, an
// iPhone's 3.0 with groups, a mail client's 4.0 with preferences, folded
// lines and escaped commas, an old phone's 2.1 in quoted-printable, and a
// Windows address book's 3.0 in Windows-1252.
#include "transfer/vcard_map.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/card.h"

namespace {

using cardfile::CardField;
using Fields = std::map<CardField, std::string>;
using NotKept = std::map<std::string, int>;

// Turns vCard text into cards in memory and compares them with the expected fields, without a card
// file. CardsOf drives the reader and passes its properties to a builder, which makes one card
// with its notes at each END:VCARD. The tables of whole cards go through Check, which uses Filled
// to reduce a card to the fields that say something. The tests for names, phones and our own
// properties call CardsOf themselves and look at single fields.
struct Made {
  cardfile::Card card;
  transfer::VCardCardNotes notes;
};

// The cards of the complete vCards of a file.
std::vector<Made> CardsOf(const std::string& file) {
  std::istringstream in(file);
  transfer::VCardReader reader(in);
  std::vector<Made> cards;
  transfer::VCardCardBuilder builder;
  // The reader is a stream of events, and property() is read while its event is the current one,
  // before Next is called again.
  for (transfer::VCardEvent e = reader.Next(); e != transfer::VCardEvent::kEndOfFile; e = reader.Next()) {
    // A new builder at each BEGIN drops what an unfinished card left behind, so its properties
    // cannot leak into the card that follows.
    if (e == transfer::VCardEvent::kBegin) builder = transfer::VCardCardBuilder();
    if (e == transfer::VCardEvent::kProperty) builder.Add(reader.property());
    if (e == transfer::VCardEvent::kEnd) {
      // The element is made first so that Build can write the notes straight into it. The
      // reference stays good because nothing is added to the vector before it goes out of scope.
      Made& made = cards.emplace_back();
      made.card = builder.Build(made.notes);
    }
  }
  return cards;
}

// The fields that are not empty; Tag only when it is not "0".
Fields Filled(const cardfile::Card& card) {
  // Because empty fields are left out, comparing this map with the expected one also proves that
  // no other field was filled.
  Fields fields;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<CardField>(i);
    const std::string text = card.Get(field);
    if (!text.empty() && !(field == CardField::Tag && text == "0")) fields[field] = text;
  }
  return fields;
}

// What a case expects of one card. The order in cut matters, since it is compared as a vector: a
// card with both names cut lists FirstName before LastName. not_kept counts by property name, so
// two LANG lines give {"LANG", 2}. A case that leaves out replaced expects zero, as with the euro
// sign, which becomes "EUR" and does not count as a replaced character.
struct Case {
  const char* what;
  std::string file;
  Fields fields;
  std::vector<CardField> cut;
  NotKept not_kept;
  int replaced = 0;
};

void Check(const Case& c) {
  SCOPED_TRACE(c.what);
  const std::vector<Made> cards = CardsOf(c.file);
  // A failure here leaves Check but not the loop that called it, so the remaining cases still run.
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(Filled(cards[0].card), c.fields);
  // Filled drops a Tag of "0" as well as an empty one; this line tells them apart and insists on
  // "0" when the case names no tag.
  EXPECT_EQ(cards[0].card.Get(CardField::Tag),
            c.fields.count(CardField::Tag) ? c.fields.at(CardField::Tag) : "0");
  EXPECT_EQ(cards[0].notes.cut, c.cut);
  EXPECT_EQ(cards[0].notes.not_kept, c.not_kept);
  EXPECT_EQ(cards[0].notes.replaced, c.replaced);
}

TEST(VCardMap, CardsFromOtherAddressBooks) {
  // Where a card has several numbers or addresses, one goes to the front and the others to the
  // back. In the 4.0 case PREF=1 beats PREF=2 although it comes second in the file: 12 Long Road
  // fills the address fields, and PO Box 9 becomes a single "Address:" line. The Windows-1252 note
  // is split into two literals after \x93 because the B of "Best" is a hex digit and would
  // otherwise be read as part of the escape.
  const Case cases[] = {
      {"RFC 6350's example",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Simon Perreault\r\nN:Perreault;Simon;;;ing. "
       "jr,M.Sc.\r\nBDAY:--0203\r\n"
       "ANNIVERSARY:20090808T1430-0500\r\nGENDER:M\r\nLANG;PREF=1:fr\r\nLANG;PREF=2:en\r\nORG;TYPE=work:"
       "Viagenie\r\n"
       "ADR;TYPE=work:;Suite D2-630;2875 Laurier;\r\n Quebec;QC;G1V 2M2;Canada\r\n"
       "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
       "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\r\n"
       "EMAIL;TYPE=work:simon.perreault@viagenie.ca\r\nGEO;TYPE=work:geo:46.772673,-71.282945\r\n"
       "KEY;TYPE=work;VALUE=uri:\r\n http://www.viagenie.ca/simon.perreault/simon.asc\r\nTZ:-0500\r\n"
       "URL;TYPE=home:http://nomis80.org\r\nEND:VCARD\r\n",
       {{CardField::LastName, "PERREAULT ING. JR M.SC."},  // the suffixes fit beside the name
        {CardField::FirstName, "SIMON"},
        {CardField::Company, "VIAGENIE"},
        {CardField::Address1, "2875 LAURIER"},
        {CardField::Address2, "SUITE D2-630"},
        {CardField::City, "QUEBEC"},
        {CardField::State, "QC"},
        {CardField::Zip, "G1V 2M2"},
        // The preferred number has an extension: it goes whole onto the back.
        {CardField::Phone, "4182626501"},
        {cardfile::BackLines(1), "E-mail: simon.perreault@viagenie.ca"},
        {cardfile::BackLines(2), "Phone (work): +1-418-656-9254;ext=102"},
        {cardfile::BackLines(3), "Web: http://nomis80.org"},
        {cardfile::BackLines(4), "Birthday: --02-03"},
        {cardfile::BackLines(5), "Country: Canada"}},
       {},
       {{"ANNIVERSARY", 1}, {"GENDER", 1}, {"GEO", 1}, {"KEY", 1}, {"LANG", 2}, {"TZ", 1}}},
      {"RFC 2426's example without N: the name from FN, the voice number before the fax",
       "BEGIN:vCard\r\nVERSION:3.0\r\nFN:Frank Dawson\r\nORG:Lotus Development Corporation\r\n"
       "ADR;TYPE=WORK,POSTAL,PARCEL:;;6544 Battleford Drive\r\n ;Raleigh;NC;27613-3502;U.S.A.\r\n"
       "TEL;TYPE=FAX,WORK:+1-919-676-9564\r\nTEL;TYPE=VOICE,MSG,WORK:+1-919-676-9515\r\n"
       "EMAIL;TYPE=INTERNET,PREF:Frank_Dawson@Lotus.com\r\nEMAIL;TYPE=INTERNET:fdawson@earthlink.net\r\n"
       "URL:http://home.earthlink.net/~fdawson\r\nEND:vCard\r\n",
       {{CardField::LastName, "DAWSON"},
        {CardField::FirstName, "FRANK"},
        {CardField::Company, "LOTUS DEVELOPMENT CORPORATION"},
        {CardField::Address1, "6544 BATTLEFORD DRIVE"},
        {CardField::City, "RALEIGH"},
        {CardField::State, "NC"},
        {CardField::Zip, "276133502"},
        {CardField::Phone, "9196769515"},
        {cardfile::BackLines(1), "E-mail: Frank_Dawson@Lotus.com"},
        {cardfile::BackLines(2), "E-mail: fdawson@earthlink.net"},
        {cardfile::BackLines(3), "Fax: +1-919-676-9564"},
        {cardfile::BackLines(4), "Web: http://home.earthlink.net/~fdawson"}},
       {},
       {}},
      {"a phone's 3.0 export: UTF-8 without CHARSET, TYPE=CELL, a number with its country code",
       "BEGIN:VCARD\nVERSION:3.0\nN:M\u00fcller;J\u00fcrgen;;;\nFN:J\u00fcrgen M\u00fcller\n"
       "TEL;TYPE=CELL:+49 171 1234567\nTEL;TYPE=HOME:030 123456\nEMAIL;TYPE=HOME:j@example.de\n"
       "CATEGORIES:Family,Friends\nEND:VCARD\n",
       {{CardField::LastName, "M\x9aLLER"},
        {CardField::FirstName, "J\x9aRGEN"},
        {CardField::Phone, "+491711234567"},
        {CardField::Note1, "FAMILY"},
        {CardField::Note2, "FRIENDS"},
        {cardfile::BackLines(1), "E-mail: j@example.de"},
        {cardfile::BackLines(2), "Phone (home): 030 123456"}},
       {},
       {}},
      {"an iPhone's 3.0: groups, type=pref, a street of two lines, a state written out",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\nN:Appleseed;John;;;\r\n"
       "FN:John Appleseed\r\nORG:Apple Inc.;\r\n"
       "item1.ADR;type=HOME;type=pref:;;3494 Kuhl Avenue\\nApt 4;Atlanta;Georgia;30303;USA\r\n"
       "item1.X-ABADR:us\r\nTEL;type=HOME;type=VOICE:(888) 555-1212\r\n"
       "TEL;type=CELL;type=VOICE;type=pref:(888) 555-5512\r\nitem2.TEL:555-1234\r\n"
       "item2.X-ABLabel:_$!<Other>!$_\r\nNOTE:Met at WWDC\\, 2019.\\nLikes tea.\r\nEND:VCARD\r\n",
       {{CardField::LastName, "APPLESEED"},
        {CardField::FirstName, "JOHN"},
        {CardField::Company, "APPLE INC."},
        {CardField::Address1, "3494 KUHL AVENUE"},
        {CardField::Address2, "APT 4"},
        {CardField::City, "ATLANTA"},
        {CardField::State, "GA"},
        {CardField::Zip, "30303"},
        {CardField::Phone, "8885555512"},
        {cardfile::BackLines(1), "Met at WWDC, 2019."},
        {cardfile::BackLines(2), "Likes tea."},
        {cardfile::BackLines(3), "Phone (home): (888) 555-1212"},
        {cardfile::BackLines(4), "Phone: 555-1234"}},
       {},
       {{"X-ABADR", 1}}},
      {"a mail client's 4.0: PREF ranks, a group, escaped commas, a folded note longer than a back line",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Mail client//EN\r\nN:O'Brien;Mary Ann;;;\r\n"
       "FN:Mary Ann O'Brien\r\nORG:Smith\\, Jones & Partners;Accounts\r\n"
       "ADR;PREF=2:;;PO Box 9;Springfield;IL;62705;\r\n"
       "ADR;PREF=1:;;12 Long Road\\, Unit 5;Springfield;IL;62701-1234;\r\n"
       "TEL;PREF=2;VALUE=text:217-555-0100\r\nitem1.TEL;TYPE=work;PREF=1:+1 (217) 555-0199\r\n"
       "item1.X-ABLabel:Office\r\n"
       "CATEGORIES:Clients\\, 2024,Golf\r\n"
       "NOTE:A very long note that goes on well past the width of a back line of \r\n"
       " the card and is folded in the file.\r\nEMAIL;PREF=1:mary@example.com\r\nEND:VCARD\r\n",
       {{CardField::LastName, "O'BRIEN"},
        {CardField::FirstName, "MARY ANN"},
        {CardField::Company, "SMITH, JONES & PARTNERS, ACCOUNTS"},
        {CardField::Address1, "12 LONG ROAD, UNIT 5"},
        {CardField::City, "SPRINGFIELD"},
        {CardField::State, "IL"},
        {CardField::Zip, "627011234"},
        {CardField::Phone, "2175550199"},
        {CardField::Note1, "CLIENTS, 2024"},
        {CardField::Note2, "GOLF"},
        {cardfile::BackLines(1), "A very long note that goes on well past the width of a back"},
        {cardfile::BackLines(2), "line of the card and is folded in the file."},
        {cardfile::BackLines(3), "E-mail: mary@example.com"},
        {cardfile::BackLines(4), "Phone: 217-555-0100"},
        {cardfile::BackLines(5), "Address: PO Box 9, Springfield, IL 62705"}},
       {},
       {}},
      {"an old phone's 2.1: bare types, quoted-printable over two lines",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;"
       "\r\n"
       "TEL;HOME:555-9876\r\nTEL;CELL;PREF:+1-555-123-4567\r\n"
       "NOTE;ENCODING=QUOTED-PRINTABLE:First line=0D=0ASecond=\r\n line\r\nEND:VCARD\r\n",
       {{CardField::LastName, "M\x9aLLER"},
        {CardField::FirstName, "J\x9aRGEN"},
        {CardField::Phone, "5551234567"},
        {cardfile::BackLines(1), "First line"},
        {cardfile::BackLines(2), "Second line"},
        {cardfile::BackLines(3), "Phone (home): 555-9876"}},
       {},
       {}},
      {"a Windows address book's 3.0 in Windows-1252 without CHARSET",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fran\xe7ois;Ren\xe9;;;\r\nFN:Ren\xe9 Fran\xe7ois\r\n"
       "NOTE:\x93"
       "Best\x94 \x80 rates \x96 call\r\nEND:VCARD\r\n",
       {{CardField::LastName, "FRAN\x80OIS"},
        {CardField::FirstName, "REN\x90"},
        {cardfile::BackLines(1), "\"Best\" EUR rates - call"}},
       {},
       {}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(VCardMap, FieldsTooLongForTheCardAreCutOrMovedOn) {
  // Five more than the 25 characters that a first or last name holds.
  const std::string long_name(30, 'n');
  std::string eleven_lines;
  // Twelve lines, one more than the back of the card has. The doubled backslash puts the two
  // characters \n into the file, which is how a vCard writes a line break inside a value.
  for (int i = 1; i <= 12; ++i) eleven_lines += "line " + std::to_string(i) + "\\n";
  // The postal code case depends on the order of steps: "27613-3502)U.S.A." is cut to ten
  // characters, "27613-3502", and then loses its dash. With the dash taken out first, the cut
  // would keep the bracket. The long street breaks before "Junior" because that word would make 36
  // characters where Address1 holds 35. In the street without blanks, 35 of the 50 letters fill
  // Address1; the other 15, a comma and a blank leave room for 18 of the 30 in Address2. "New
  // York" and "ontario" become their codes with no cut noted, while "Bavaria" is cut to its first
  // two letters.
  const Case cases[] = {
      {"each field cut at its capacity and named once",
       "BEGIN:VCARD\nN:" + long_name + ";" + long_name + "\nORG:" + std::string(40, 'o') + "\nADR:;;;" +
           std::string(25, 'c') + ";Bavaria;12345-67890\nX-CARDELLO-CODE:AB\nEND:VCARD\n",
       {{CardField::LastName, std::string(25, 'N')},
        {CardField::FirstName, std::string(25, 'N')},
        {CardField::Company, std::string(35, 'O')},
        {CardField::City, std::string(20, 'C')},
        {CardField::State, "BA"},
        {CardField::Zip, "1234567890"},
        {CardField::Code, "A"}},
       {CardField::FirstName, CardField::LastName, CardField::Company, CardField::City, CardField::State,
        CardField::Code},
       {}},
      {"a postal code is cut before its dashes go, so that it reads back the same",
       "BEGIN:VCARD\nADR:;;;;;27613-3502)U.S.A.\nEND:VCARD\n",
       {{CardField::Zip, "276133502"}},
       {CardField::Zip},
       {}},
      {"a long street breaks at a blank into Address2, which is cut in its turn",
       "BEGIN:VCARD\nADR:;Building 7;1234 North Martin Luther King Junior Boulevard;;New York;\nEND:VCARD\n",
       {{CardField::Address1, "1234 NORTH MARTIN LUTHER KING"},
        {CardField::Address2, "JUNIOR BOULEVARD, BUILDING 7"},
        {CardField::State, "NY"}},
       {},
       {}},
      {"a street without blanks breaks where Address1 ends",
       "BEGIN:VCARD\nADR:;;" + std::string(50, 's') + "\\n" + std::string(30, 't') + ";;ontario\nEND:VCARD\n",
       {{CardField::Address1, std::string(35, 'S')},
        {CardField::Address2, std::string(15, 'S') + ", " + std::string(18, 'T')},
        {CardField::State, "ON"}},
       {CardField::Address2},
       {}},
      {"a note of more than eleven lines, and more than three categories",
       "BEGIN:VCARD\nNOTE:" + eleven_lines + "\nCATEGORIES:a,b,c,d\nCATEGORIES:e\nEND:VCARD\n",
       [] {
         // The third note field takes all the categories that remain, joined by commas, whether
         // they come from the same CATEGORIES line or a later one.
         Fields f{{CardField::Note1, "A"}, {CardField::Note2, "B"}, {CardField::Note3, "C, D, E"}};
         for (int i = 1; i <= 11; ++i) f[cardfile::BackLines(i)] = "line " + std::to_string(i);
         return f;
       }(),
       {cardfile::BackLines(1)},
       {}},
  };
  for (const Case& c : cases) Check(c);
}

// A name in N wins over FN: the first case has "Q." in FN but "QUINLAN" on the card. Without a
// name in N, FN is split at its comma if it has one, as in "Smith, John", and otherwise before its
// last word, so "van" goes with the first names. A single word is a last name. When FN repeats
// ORG, or KIND is org, both name fields stay empty.
TEST(VCardMap, NamesComeFromNThenFromFNUnlessTheCardIsACompanys) {
  const struct {
    // The lines between BEGIN and END, joined by line breaks; the loop below adds the frame.
    std::string properties;
    std::string last, first;
  } cases[] = {
      // The prefix and the suffix beside the name, where they fit.
      {"N:Public;John;Quinlan;Mr.;Esq.\nFN:Mr. John Q. Public\\, Esq.", "PUBLIC ESQ.", "MR. JOHN QUINLAN"},
      {"N:;;;;\nFN:John Smith", "SMITH", "JOHN"},  // an empty N says nothing
      {"FN:Smith\\, John", "SMITH", "JOHN"},
      {"FN:Anna Maria van Dijk", "DIJK", "ANNA MARIA VAN"},
      {"FN:Cher", "CHER", ""},
      {"FN:Acme Corp\nORG:Acme Corp", "", ""},
      {"KIND:org\nFN:Acme", "", ""},
  };
  for (const auto& c : cases) {
    const std::vector<Made> cards = CardsOf("BEGIN:VCARD\n" + c.properties + "\nEND:VCARD\n");
    // The builder makes a card even when nobody is named, so the two company cases also give one
    // here.
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].card.Get(CardField::LastName), c.last) << c.properties;
    EXPECT_EQ(cards[0].card.Get(CardField::FirstName), c.first) << c.properties;
  }
}

// A number is stored as digits, and a leading 1 goes when eleven digits are there: 1-555-123-4567
// becomes 5551234567. Other country codes stay, with their plus sign. Text that the field cannot
// hold as a number, such as an extension, goes to the back unchanged with its label.
TEST(VCardMap, APhoneIsStoredWholeOrGoesWholeOntoTheBack) {
  const struct {
    std::string tel;
    std::string phone;
    std::string back;  // back line 1
  } cases[] = {
      {"TEL:+1 (555) 123-4567", "5551234567", ""},
      {"TEL:1-555-123-4567", "5551234567", ""},
      {"TEL:+15551234567", "5551234567", ""},
      {"TEL:555-1234", "5551234", ""},
      {"TEL;VALUE=uri:tel:+44-20-7946-0958", "+442079460958", ""},
      {"TEL:+44 20 7946 0958", "+442079460958", ""},
      {"TEL;VALUE=uri:tel:+1-418-656-9254;ext=102", "", "Phone: +1-418-656-9254;ext=102"},
      {"TEL:(555) 123-4567 x89", "", "Phone: (555) 123-4567 x89"},
      {"TEL;TYPE=cell:call me", "", "Mobile: call me"},
      {"TEL:1555123456", "1555123456", ""},  // ten digits: a number, not a country code
      {"TEL;TYPE=fax:111\nTEL;TYPE=pager:222\nTEL;TYPE=work:333", "333", "Fax: 111"},
      {"TEL;TYPE=fax:111\nTEL;TYPE=fax;PREF=1:222", "222", "Fax: 111"},
      {"TEL;PREF=3:1\nTEL;PREF=2:2\nTEL;PREF=x:3", "2", "Phone: 1"},
  };
  for (const auto& c : cases) {
    const std::vector<Made> cards = CardsOf("BEGIN:VCARD\nFN:A\n" + c.tel + "\nEND:VCARD\n");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].card.Get(CardField::Phone), c.phone) << c.tel;
    EXPECT_EQ(cards[0].card.Get(cardfile::BackLines(1)), c.back) << c.tel;
    // A number moved to the back is still whole, so it must not be reported as a cut field.
    EXPECT_TRUE(cards[0].notes.cut.empty()) << c.tel;
  }
}

TEST(VCardMap, OurOwnPropertiesGiveBackCodeAndTagAndTooLongLinesAreNamed) {
  // The value alone is as long as the limit, so with the property name in front of it the line is
  // too long.
  const std::string huge(transfer::kVCardLineLimit, 'x');
  const std::vector<Made> cards = CardsOf("BEGIN:VCARD\nX-CARDELLO-CODE:q\nX-CARDELLO-TAG:1\nNOTE:" + huge +
                                          "\nTEL:" + huge + "\nPHOTO:" + huge +
                                          "\nFN:A\nEND:VCARD\n"
                                          "BEGIN:VCARD\nX-CARDELLO-TAG:0\nEND:VCARD\n");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(Filled(cards[0].card),
            (Fields{{CardField::LastName, "A"}, {CardField::Code, "Q"}, {CardField::Tag, "1"}}));
  EXPECT_EQ(cards[0].notes.too_long, (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(cards[0].notes.not_kept, (NotKept{{"PHOTO", 1}}));
  // The first card's tag of 1 must not carry over to the second.
  EXPECT_EQ(cards[1].card.Get(CardField::Tag), "0");
}

}  // namespace
