// Contacts from other address books through cardtool: files in the shape of
// Google Contacts', Outlook's and Thunderbird's comma-delimited exports,
// abook's and khard's field names, a phone's vCard 2.1, a mail client's 3.0
// and 4.0 in several scripts arrive whole; the real abook, khard and
// Python's vobject read our export; round trips keep the cards; hostile
// files end in a message or complete, and the card file stays sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardtool_fixture.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"
#include "support/command_output.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using cardfile::CardField;
using cardfiletest::Fields;
using cardfiletest::FileText;
using cardfiletest::WriteText;

const std::string kSamples = RIZO3_TRANSFER_SAMPLES;

// Every card of the card file in `dir` by record number, with its UID.
struct Stored {
  Fields fields;
  std::string uid;
  bool operator==(const Stored&) const = default;
};
std::map<std::int32_t, Stored> CardsIn(const std::string& dir) {
  storage::ResetStorageEngine();
  storage::SetMaxOpenFiles(10);
  cardfile::ProgramFiles().SetProgramDir(dir);
  std::map<std::int32_t, Stored> cards;
  storage::RecordList list;
  storage::ListVarRecords(cardfile::FileName(cardfile::FileId::CardDat), list);
  for (std::int32_t r : cardfiletest::Elements(list)) {
    cardfile::Card card;
    cardfile::LoadCard(r, card);
    cards[r] = {cardfiletest::FieldsOf(card), cardfile::CardUid(r)};
  }
  storage::ResetStorageEngine();
  cardfile::ProgramFiles().SetProgramDir("");
  return cards;
}

bool Installed(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

class Contacts : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    cards_ = dir_.file("cards");
  }
  // All samples into one card file, each import ending well.
  void ImportSamples() {
    for (const char* sample :
         {"google_contacts.csv", "outlook_contacts.csv", "thunderbird.csv", "abook_fields.csv",
          "khard_fields.csv", "phone_2_1.vcf", "mail_client_3_0.vcf", "scripts_4_0.vcf"}) {
      ASSERT_EQ(Run({"import", kSamples + "/" + sample, cards_}), 0) << sample << ": " << err_.str();
      messages_[sample] = err_.str();
    }
  }
  std::string cards_;
  std::map<std::string, std::string> messages_;
};

TEST_F(Contacts, SamplesOfOtherAddressBooksArriveWhole) {
  ImportSamples();
  EXPECT_EQ(messages_["google_contacts.csv"],
            "cardtool: " + kSamples +
                "/google_contacts.csv: 3 characters that code page 437 lacks stored as \"?\"\n");
  EXPECT_EQ(messages_["thunderbird.csv"],
            "cardtool: " + kSamples + "/thunderbird.csv: not kept (no place on a card): Nickname 1\n");
  EXPECT_EQ(messages_["phone_2_1.vcf"],
            "cardtool: " + kSamples + "/phone_2_1.vcf: skipped 1 card without N, FN and ORG (line 20)\n");
  EXPECT_NE(messages_["mail_client_3_0.vcf"].find("cut to fit the card: Company"), std::string::npos);
  EXPECT_EQ(Run({"verify", cards_}), 0) << out_.str();

  const std::map<std::int32_t, Stored> cards = CardsIn(cards_);
  ASSERT_EQ(cards.size(), 16u);
  std::set<std::string> uids;
  for (const auto& [record, card] : cards) uids.insert(card.uid);
  EXPECT_EQ(uids.size(), 16u);                                          // every card its own
  EXPECT_EQ(cards.at(12).uid, "8f2e1c6a-3b1d-4e0a-9c77-2d6f0a1b9e10");  // the mail client's own

  const std::map<std::int32_t, Fields> expected = {
      {1,  // Google: UTF-8, a prefix beside the name, labels, a mobile in front, the rest on the back
       {{CardField::FirstName, "DR. J\x9aRGEN"},
        {CardField::LastName, "B\x8eR"},
        {CardField::Company,
         "B\x8e"
         "CKEREI \"ZUR M\x9aHLE\""},
        {CardField::Address1,
         "HAUPTSTRA\xe1"
         "E 1"},
        {CardField::City, "K\x99LN"},
        {CardField::Zip, "50667"},
        {CardField::Phone, "+491711234567"},
        {CardField::Note1, "KUNDEN"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Liefert dienstags."},
        {cardfile::BackLines(2), "Vorher anrufen."},
        {cardfile::BackLines(3), "E-mail: juergen.baer@example.de"},
        {cardfile::BackLines(4), "E-mail: jb@example.org"},
        {cardfile::BackLines(5), "Phone (work): +49 221 98765432"},
        {cardfile::BackLines(6), "Web: https://zur-muehle.example.de"},
        {cardfile::BackLines(7), "Birthday: 1970-01-31"},
        {cardfile::BackLines(8), "Country: Deutschland"},
        {cardfile::BackLines(9),
         "Title: B\x84"
         "ckermeister"}}},
      {3,  // Google: Chinese, which code page 437 lacks
       {{CardField::FirstName, "??"},
        {CardField::LastName, "?"},
        {CardField::Phone, "+8613800138000"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "E-mail: xiaoming.wang@example.cn"}}},
      {4,  // Outlook: the business address in front, the home one on the back, a quote in the company
       {{CardField::FirstName, "MR. JOHN Q."},
        {CardField::LastName, "SMITH JR."},
        {CardField::Company, "THE \"BEST\" BAKERY, SALES"},
        {CardField::Address1, "100 MAIN STREET"},
        {CardField::Address2, "SUITE 300"},
        {CardField::City, "DOVER"},
        {CardField::State, "DE"},
        {CardField::Zip, "199011234"},
        {CardField::Phone, "3025550101"},
        {CardField::Note1, "CUSTOMERS"},
        {CardField::Note2, "BAKERS"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Met at the trade fair."},
        {cardfile::BackLines(2), "E-mail: john.smith@example.com"},
        {cardfile::BackLines(3), "Mobile: +1 (302) 555-0188"},
        {cardfile::BackLines(4), "Phone (home): 302.555.0177"},
        {cardfile::BackLines(5), "Fax: (302) 555-0102"},
        {cardfile::BackLines(6), "Web: http://best-bakery.example.com"},
        {cardfile::BackLines(7), "Birthday: 1975-03-04"},
        {cardfile::BackLines(8), "Address (home): 7 Elm Road, Camden, DE 19934"},
        {cardfile::BackLines(9), "Title: Sales Manager"}}},
      {5,  // Outlook: Polish letters to their plain capitals, the primary phone in front, an extension on the
           // back
       {{CardField::FirstName, "EWA"},
        {CardField::LastName, "LUKASIEWICZ"},
        {CardField::Company, "WROCLAW LACZNOSC SP. Z O.O."},
        {CardField::Address1, "UL. SWIDNICKA 5"},
        {CardField::City, "WROCLAW"},
        {CardField::Zip, "50066"},
        {CardField::Phone, "+48713445500"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "E-mail: ewa@example.pl"},
        {cardfile::BackLines(2), "E-mail: ewa.l@example.com"},
        {cardfile::BackLines(3), "Mobile: +48 601 234 567"},
        {cardfile::BackLines(4), "Phone (work): +48 71 344 55 66 ext. 12"},
        {cardfile::BackLines(5), "Country: Poland"}}},
      {6,  // Thunderbird: the birthday in three columns
       {{CardField::FirstName, "SOREN"},
        {CardField::LastName, "KIERKEGAARD"},
        {CardField::Company, "UNIVERSITETET"},
        {CardField::Address1, "NYTORV 2"},
        {CardField::City, "KOBENHAVN"},
        {CardField::Zip, "1450"},
        {CardField::Phone, "+4533123456"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Writes long letters."},
        {cardfile::BackLines(2), "E-mail: soren@example.dk"},
        {cardfile::BackLines(3), "Mobile: 0045 20 12 34 56"},
        {cardfile::BackLines(4), "Birthday: 1813-05-05"},
        {cardfile::BackLines(5), "Country: Denmark"},
        {cardfile::BackLines(6), "Title: Filosof"}}},
      {8,  // abook's names: two e-mail addresses in one field
       {{CardField::FirstName, "ANNA"},
        {CardField::LastName, "KOWALSKA"},
        {CardField::Address1, "RYNEK 1"},
        {CardField::City, "KRAKOW"},
        {CardField::Zip, "31042"},
        {CardField::Phone, "+48123456789"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Prefers e-mail."},
        {cardfile::BackLines(2), "E-mail: anna@example.pl"},
        {cardfile::BackLines(3), "E-mail: ak@example.com"},
        {cardfile::BackLines(4), "Mobile: +48 601 111 222"},
        {cardfile::BackLines(5), "Web: https://anna.example.pl"},
        {cardfile::BackLines(6), "Country: Poland"}}},
      {9,  // khard's names
       {{CardField::FirstName, "ZOE"},
        {CardField::LastName,
         "\x8f"
         "BERG"},
        {CardField::Company, "NORDIC SOUND AB"},
        {CardField::Phone, "+46701234567"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Studio in Malm\x94."},
        {cardfile::BackLines(2), "E-mail: zoe@example.se"},
        {cardfile::BackLines(3), "Web: https://zoe.example.se"},
        {cardfile::BackLines(4), "Birthday: 1988-11-02"},
        {cardfile::BackLines(5), "Title: Producer"}}},
      {10,  // a phone's 2.1: quoted-printable UTF-8, bare types
       {{CardField::FirstName, "AYSE"},
        {CardField::LastName, "\x99ZT\x9aRK"},
        {CardField::Address1, "ISTIKLAL CAD. 10"},
        {CardField::City, "ISTANBUL"},
        {CardField::Zip, "34433"},
        {CardField::Phone, "+905321234567"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Call after 6 pm."},
        {cardfile::BackLines(2), "Speaks English."},
        {cardfile::BackLines(3), "E-mail: ayse@example.com.tr"},
        {cardfile::BackLines(4), "Phone (home): +90 212 555 12 34"},
        {cardfile::BackLines(5), "Fax: +90 212 555 12 35"},
        {cardfile::BackLines(6), "Birthday: 1985-03-21"},
        {cardfile::BackLines(7), "Country: T\x81rkiye"}}},
      {11,  // a number of letters goes on the back whole
       {{CardField::FirstName, "JOHN"},
        {CardField::LastName, "DOE"},
        {CardField::Phone, "5550100"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Phone: 1-800-FLOWERS"}}},
      {16,  // 4.0: an organization's card, a tel: URI with an extension
       {{CardField::Company, "LODZ LACZNIK SP. Z O.O."},
        {CardField::Phone, "+48421234500"},
        {CardField::Tag, "0"},
        {cardfile::BackLines(1), "Phone (work): +48-42-123-45-67;ext=200"},
        {cardfile::BackLines(2), "Web: https://lacznik.example.pl"}}},
  };
  for (const auto& [record, fields] : expected)
    EXPECT_EQ(cards.at(record).fields, fields) << "card " << record;
}

TEST_F(Contacts, RoundTripsGiveTheSameCards) {
  ImportSamples();
  const std::map<std::int32_t, Stored> before = CardsIn(cards_);

  // The export's order is the last names': compare the cards as a set.
  const auto all = [](const std::map<std::int32_t, Stored>& cards, bool front_only) {
    std::multiset<std::pair<Fields, std::string>> set;
    for (const auto& [record, card] : cards) {
      Fields fields;
      for (const auto& [field, text] : card.fields) {
        if (!front_only || field < cardfile::BackLines(1)) fields[field] = text;
      }
      set.emplace(fields, front_only ? std::string() : card.uid);
    }
    return set;
  };

  // vCard out and in again: the same cards, their UIDs and back lines too.
  ASSERT_EQ(Run({"export", cards_, "--vcard", "-o", "all.vcf"}), 0) << err_.str();
  ASSERT_EQ(Run({"import", "all.vcf", dir_.file("from-vcard")}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(all(CardsIn(dir_.file("from-vcard")), false) == all(before, false));

  // Comma-delimited out and in again, in code page 437 and in UTF-8: the
  // front fields (the back is not exported), a double quote in a field
  // included.
  for (const char* encoding : {"cp437", "utf-8"}) {
    SCOPED_TRACE(encoding);
    const std::string into = dir_.file(std::string("from-csv-") + encoding);
    ASSERT_EQ(Run({"export", cards_, "--encoding", encoding, "-o", "all.csv"}), 0) << err_.str();
    ASSERT_EQ(Run({"import", "all.csv", into}), 0) << err_.str();
    // The back is not exported as a line.
    EXPECT_TRUE(all(CardsIn(into), true) == all(before, true));
  }
  EXPECT_NE(FileText("all.csv").find("\"THE \"\"BEST\"\" BAKERY, SALES\""), std::string::npos);
}

// ---- The peers ------------------------------------------------------------------

TEST_F(Contacts, AbookKeepsNamesAddressesAndPhonesOfOurExport) {
  if (!Installed("abook --help")) GTEST_SKIP() << "abook is not installed (scripts/deps.sh test installs it)";
  ImportSamples();
  ASSERT_EQ(Run({"export", cards_, "--vcard", "-o", "all.vcf"}), 0);
  int code = 0;
  const std::string book = testsupport::CommandOutput(
      "abook --convert --informat vcard --infile all.vcf --outformat abook --outfile - 2>&1", code);
  EXPECT_EQ(code, 0) << book;
  for (const char* entry :
       {"name=MR. JOHN Q. SMITH JR.\n", "address=100 MAIN STREET\\nSUITE 300\n", "city=DOVER\n",
        "zip=19901-1234\n", "workphone=(302) 555-0101\n", "mobile=+1 (302) 555-0188\n",
        "phone=302.555.0177\n", "fax=(302) 555-0102\n", "email=john.smith@example.com\n",
        "name=DR. J\u00dcRGEN B\u00c4R\n", "city=K\u00d6LN\n", "country=Deutschland\n",
        "workphone=+491711234567\n", "email=juergen.baer@example.de,jb@example.org\n", "name=JOHN DOE\n",
        "phone=5550100\n"}) {
    EXPECT_NE(book.find(entry), std::string::npos) << entry;
  }
}

TEST_F(Contacts, KhardListsEveryCardOfAFolderOfOurExport) {
  if (!Installed("khard --version"))
    GTEST_SKIP() << "khard is not installed (scripts/deps.sh test installs it)";
  ImportSamples();
  ASSERT_EQ(Run({"export", cards_, "--vcard", "-o", "all.vcf"}), 0);
  // khard reads a folder of cards, one a file.
  const fs::path folder = dir_.path() / "khard";
  fs::create_directory(folder);
  const std::string all = FileText("all.vcf");
  int n = 0;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find("END:VCARD\r\n", at) + 11;
    WriteText((folder / (std::to_string(++n) + ".vcf")).string(), all.substr(at, end - at));
    at = end;
  }
  WriteText("khard.conf", "[addressbooks]\n[[cards]]\npath = " + folder.string() + "\n");
  const std::string khard = "HOME=" + dir_.path().string() + " khard -c khard.conf ";
  int code = 0;
  const std::string list = testsupport::CommandOutput(khard + "list --parsable 2>&1", code);
  EXPECT_EQ(code, 0) << list;
  int lines = 0;
  for (char c : list) lines += c == '\n';
  EXPECT_EQ(lines, 16) << list;  // every card, none turned away for want of a UID
  EXPECT_EQ(list.find("no UID"), std::string::npos) << list;
  const std::string emails = testsupport::CommandOutput(khard + "email --parsable 2>&1", code);
  for (const char* email :
       {"john.smith@example.com", "jb@example.org", "hiro@example.jp", "m.ali@example.eg"})
    EXPECT_NE(emails.find(email), std::string::npos) << email << "\n" << emails;
  const std::string phones = testsupport::CommandOutput(khard + "phone --parsable 2>&1", code);
  for (const char* phone : {"(302) 555-0101", "+491711234567", "+49 221 98765432", "1-800-FLOWERS"})
    EXPECT_NE(phones.find(phone), std::string::npos) << phone << "\n" << phones;
}

TEST_F(Contacts, VobjectValidatesOurExport) {
  if (!Installed("/usr/bin/python3 -c 'import vobject'"))
    GTEST_SKIP() << "python3 cannot import vobject (python3-vobject, installed by scripts/deps.sh test)";
  ImportSamples();
  ASSERT_EQ(Run({"export", cards_, "--vcard", "-o", "all.vcf"}), 0);
  int code = 0;
  const std::string seen =
      testsupport::CommandOutput("/usr/bin/python3 " RIZO3_VOBJECT_CHECK " all.vcf 2>&1", code);
  EXPECT_EQ(code, 0) << seen;
  int cards = 0;
  for (std::size_t at = seen.find("BEGIN\n"); at != std::string::npos; at = seen.find("BEGIN\n", at + 1))
    ++cards;
  EXPECT_EQ(cards, 16);
  EXPECT_NE(seen.find("TEL;TYPE=cell \"+1 (302) 555-0188\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("EMAIL \"hiro@example.jp\""), std::string::npos);
}

// ---- Hostile files ----------------------------------------------------------------

TEST_F(Contacts, HostileFilesEndInAMessageOrCompleteAndTheCardFileStaysSound) {
  std::string wide_header = "Name,E-mail";
  for (int i = 0; i < 10000; ++i) wide_header += ",c";
  std::string wide_row = "Ann Lee,ann@example.com,x";
  for (int i = 1; i < 10000; ++i) wide_row += ",";
  const struct {
    const char* what;
    std::string file;
    int code;
    std::string message;  // a part of the error text
  } cases[] = {
      {"invalid UTF-8 and NUL bytes: code page 437 as it is",
       "\"\xff\x00name\",\"\xc3\",\"\xed\xa0\x80\",,,,,,,,,,\r\n\x00,\x00\r\n"s, 1,
       "line 2: You chose more fields than are in the import file!"},
      {"a megabyte field", "\"SMITH\",\"" + std::string(1 << 20, 'm') + "\"\r\n", 1,
       "A line of the import file is too long!"},
      {"a header of 10,000 columns", wide_header + "\r\n" + wide_row + "\r\n", 0,
       "not kept (no place on a card): c 1"},
      {"a quote that never closes", "\"SMITH\",\"JOHN\r\n\"JONES\",\"ANN\"\r\n", 1, "You chose more fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("hostile.csv", c.file);
    EXPECT_EQ(Run({"import", "hostile.csv", cards_}), c.code);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_EQ(Run({"verify", cards_}), 0) << out_.str();
  }
  const std::map<std::int32_t, Stored> cards = CardsIn(cards_);
  ASSERT_EQ(cards.size(), 1u);  // the wide one; the others left nothing
  EXPECT_EQ(cards.begin()->second.fields.at(cardfile::BackLines(1)), "E-mail: ann@example.com");
}

}  // namespace
