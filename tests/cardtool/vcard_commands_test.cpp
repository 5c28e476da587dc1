// cardtool import and export of vCard files: the file in, the cards, the
// file out, each checked against what other programs would see, and the
// export read by an outside reader (Python's vobject).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cardtool_fixture.h"
#include "rizo3/version.h"
#include "support/card_file_fixture.h"
#include "support/command_output.h"

namespace {

using cardfiletest::FileText;
using cardfiletest::WriteText;
using namespace std::string_literals;

const std::string kProdId = "PRODID:-//Cardello//Cardello " + std::string(rizo3::kVersion) + "//EN\r\n";

// An iPhone's card and a mail client's, as they write them.
const std::string kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\nN:Appleseed;John;;;\r\n"
    "FN:John Appleseed\r\nORG:Apple Inc.;\r\n"
    "item1.ADR;type=HOME;type=pref:;;3494 Kuhl Avenue\\nApt 4;Atlanta;Georgia;30303;USA\r\n"
    "item1.X-ABADR:us\r\nTEL;type=CELL;type=VOICE;type=pref:(888) 555-5512\r\n"
    "EMAIL;type=INTERNET:john@example.com\r\nNOTE:Met at WWDC\\, 2019.\\nLikes tea.\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\nVERSION:4.0\nN:O'Brien;Mary Ann;;;\nFN:Mary Ann O'Brien\nORG:Smith\\, Jones & Partners\n"
    "CATEGORIES:Clients\\, 2024,Golf\nX-CARDELLO-CODE:b\nX-CARDELLO-TAG:1\nEND:VCARD\n";

class VCardCommands : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    card_dir_ = dir_.file("cards");
  }
  std::string card_dir_;
};

// The UID lines of a vCard file, in order, and the file without them.
std::vector<std::string> Uids(const std::string& text) {
  std::vector<std::string> uids;
  for (std::size_t at = text.find("\r\nUID:"); at != std::string::npos; at = text.find("\r\nUID:", at + 1))
    uids.push_back(text.substr(at + 6, text.find("\r\n", at + 2) - at - 6));
  return uids;
}
std::string WithoutUids(std::string text) {
  for (std::size_t at; (at = text.find("\r\nUID:")) != std::string::npos;)
    text.erase(at, text.find("\r\n", at + 2) - at);
  return text;
}

TEST_F(VCardCommands, AVCardFileBecomesCardsThatExportAsVCardsAgain) {
  WriteText("contacts.vcf", kContacts);
  ASSERT_EQ(Run({"import", "contacts.vcf", card_dir_}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "cards read: 2\nhighest record number: 2\n");
  EXPECT_EQ(err_.str(), "cardtool: contacts.vcf: not kept (no place on a card): X-ABADR 1\n");
  EXPECT_EQ(Run({"list", card_dir_}), 0);
  EXPECT_EQ(out_.str(), "1\tAPPLESEED\tJOHN\n2\tO'BRIEN\tMARY ANN\n");
  EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();

  const std::string appleseed = "BEGIN:VCARD\r\nVERSION:4.0\r\n" + kProdId +
                                "FN:JOHN APPLESEED\r\nN:APPLESEED;JOHN;;;\r\nORG:APPLE INC.\r\n"
                                "NOTE:Met at WWDC\\, 2019.\\nLikes tea.\r\nEMAIL:john@example.com\r\n"
                                "ADR;PREF=1:;;3494 KUHL AVENUE\\nAPT 4;ATLANTA;GA;30303;\r\n"
                                "TEL;TYPE=voice,work;PREF=1:(888) 555-5512\r\nEND:VCARD\r\n";
  const std::string obrien =
      "BEGIN:VCARD\r\nVERSION:4.0\r\n" + kProdId +
      "FN:MARY ANN O'BRIEN\r\nN:O'BRIEN;MARY ANN;;;\r\nORG:SMITH\\, JONES & PARTNERS\r\n"
      "CATEGORIES:CLIENTS\\, 2024,GOLF\r\nX-CARDELLO-CODE:B\r\nX-CARDELLO-TAG:1\r\n"
      "END:VCARD\r\n";
  EXPECT_EQ(Run({"export", card_dir_, "--vcard"}), 0);
  const std::string first = out_.str();
  EXPECT_EQ(WithoutUids(first), appleseed + obrien);
  const std::vector<std::string> uids = Uids(first);  // one each, the same at every export
  ASSERT_EQ(uids.size(), 2u);
  EXPECT_NE(uids[0], uids[1]);
  EXPECT_EQ(Run({"export", card_dir_, "--tagged", "--vcard", "-o", "tagged.vcf"}), 0);
  EXPECT_EQ(WithoutUids(FileText("tagged.vcf")), obrien);
  EXPECT_EQ(Uids(FileText("tagged.vcf")), std::vector<std::string>{uids[1]});
  EXPECT_EQ(Run({"export", card_dir_, "--vcard", "--order", "code", "-o", "all.vcf"}), 0);
  EXPECT_EQ(FileText("all.vcf"), first);  // no code sorts before "B"

  // Our own file comes back whole, UIDs and all, into a new card file; into
  // the same one, whose cards still hold those UIDs, with new ones.
  const std::string again = dir_.file("again");
  ASSERT_EQ(Run({"import", "all.vcf", again}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Run({"export", again, "--vcard"}), 0);
  EXPECT_EQ(out_.str(), first);
  ASSERT_EQ(Run({"import", "all.vcf", card_dir_}), 0);
  EXPECT_EQ(out_.str(), "cards read: 2\nhighest record number: 4\n");
  EXPECT_EQ(err_.str(), "cardtool: all.vcf: 2 cards whose UIDs other cards hold were given a new one\n");
  EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();
  EXPECT_EQ(Run({"export", card_dir_, "--tagged", "--vcard"}), 0);
  EXPECT_EQ(WithoutUids(out_.str()), obrien + obrien);
  const std::vector<std::string> twice = Uids(out_.str());
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(std::count(twice.begin(), twice.end(), uids[1]), 1);
  EXPECT_NE(twice[0], twice[1]);
}

TEST_F(VCardCommands, BadVCardFilesSayWhatWasSkippedAndLeaveASoundCardFile) {
  const struct {
    const char* what;
    std::string name, file;
    int code;
    std::vector<std::string> messages;  // each a line of the error text
  } cases[] = {
      {"the last card has no END:VCARD",
       "a.vcf",
       "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n",
       0,
       {"cardtool: a.vcf: skipped 1 card without END:VCARD (line 4)"}},
      {"no card is complete",
       "b.vcf",
       "BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\n",
       1,
       {"cardtool: b.vcf: skipped 2 cards without END:VCARD (the first at line 1)",
        "cardtool: b.vcf: no complete card in the file"}},
      {"a huge photo and a NUL",
       "c.vcf",
       "BEGIN:VCARD\nNOTE:" + std::string(100000, 'p') + "\nN\0:x\nFN:C\nEND:VCARD\n\0"s,
       0,
       {"cardtool: c.vcf: skipped 1 line that is no vCard line (line 3)",
        "cardtool: c.vcf: skipped 1 line outside any card (line 6)",
        "cardtool: c.vcf: skipped 1 property longer than 65536 bytes (line 2)"}},
      {"fields too long, characters the code page lacks",
       "d.vcf",
       "BEGIN:VCARD\nN:" + std::string(30, 'x') + ";Ann\u2603\nORG:\u4e2d\u6587\nEND:VCARD\n",
       0,
       {"cardtool: d.vcf: line 1 (" + std::string(25, 'X') + ", ANN?): cut to fit the card: Last Name",
        "cardtool: d.vcf: 1 field cut to fit the card",
        "cardtool: d.vcf: 3 characters that code page 437 lacks stored as \"?\""}},
      {"a vCard whatever its name", "e.csv", "begin:vcard\r\nfn:E\r\nend:vcard\r\n", 0, {}},
      {"a .vcf name that holds no vCard",
       "f.VCF",
       "\"SMITH\",\"JOHN\"\r\n",
       2,
       {"cardtool: f.VCF: not a vCard file (its first line is not BEGIN:VCARD)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(c.name, c.file);
    EXPECT_EQ(Run({"import", c.name, card_dir_}), c.code);
    std::string expected;
    for (const std::string& line : c.messages) expected += line + "\n";
    EXPECT_EQ(err_.str(), expected);
    if (c.code != 2) {
      EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();
    }
  }
  EXPECT_EQ(Run({"list", card_dir_}), 0);
  EXPECT_EQ(out_.str(), "1\tA\t\n2\tC\t\n4\tE\t\n3\t" + std::string(25, 'X') + "\tANN?\n");
}

// ---- The export read by vobject ----------------------------------------

// A Python that can import vobject, or "" when there is none.
std::string PythonWithVobject() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import vobject' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

TEST_F(VCardCommands, AnOutsideReaderFindsEveryFieldInTheExport) {
  const std::string python = PythonWithVobject();
  if (python.empty()) {
    GTEST_SKIP() << "python3 cannot import vobject (Debian package python3-vobject, installed by "
                    "scripts/deps.sh test): the vCard export is not checked by an outside reader";
  }
  // Eleven full back lines of two-octet characters: folds fall inside them.
  // Escaped for the vCard, the note reads the same as in JSON.
  std::string note;
  for (int i = 1; i <= 11; ++i) {
    std::string line = std::to_string(i) + (i < 10 ? "  " : " ");
    while (line.size() < 3 + 2 * 56) line += "\u00e9";  // 59 characters on the card
    note += (i > 1 ? "\\n" : "") + line;
  }
  WriteText("in.vcf",
            "BEGIN:VCARD\nVERSION:4.0\nN:M\u00fcller-L\u00fcdenscheidt;Zo\u00eb\\; Anne\n"
            "ORG:Smith\\, Jones \\\\ Partners\\; Ltd.\n"
            "ADR:;;12 Rue de l\u2019\u00c9glise\\nB\u00e2timent \u2592 3;Z\u00fcrich;ZH;8001;Schweiz\n"
            "TEL:+1 212 555 0100\nCATEGORIES:Golf\\, Tennis,,Club\n"
            "NOTE:Premi\u00e8re ligne\\, virgules\\; points-virgules.\\n\\nTroisi\u00e8me: \u00a35 \u00bd "
            "\u2265 3 \u2026\n"
            "X-CARDELLO-CODE:\\\\\nX-CARDELLO-TAG:1\nEND:VCARD\n"
            "BEGIN:VCARD\nN:Long\nNOTE:" +
                note + "\nEND:VCARD\n");
  ASSERT_EQ(Run({"import", "in.vcf", card_dir_}), 0) << err_.str();
  ASSERT_EQ(Run({"export", card_dir_, "--vcard", "-o", "out.vcf"}), 0);

  int code = 0;
  const std::string seen = testsupport::CommandOutput(python + " " + RIZO3_VOBJECT_CHECK + " out.vcf", code);
  EXPECT_EQ(code, 0) << seen;
  const std::string head = "BEGIN\nVERSION \"4.0\"\nPRODID \"-//Cardello//Cardello " +
                           std::string(rizo3::kVersion) + "//EN\"\nUID \"present\"\n";
  EXPECT_EQ(
      seen,
      head +
          "FN \"LONG\"\n"
          "N [\"LONG\", \"\", \"\", \"\", \"\"]\n"
          "NOTE \"" +
          note +
          "\"\n"
          "END\n" +
          head +
          "FN \"ZOE; ANNE M\u00dcLLER-L\u00dcDENSCHEIDT\"\n"
          "N [\"M\u00dcLLER-L\u00dcDENSCHEIDT\", \"ZOE; ANNE\", \"\", \"\", \"\"]\n"
          "ORG [\"SMITH, JONES \\\\ PARTNERS; LTD.\"]\n"
          "ADR;PREF=1 [\"\", \"\", \"12 RUE DE L'\u00c9GLISE\\nBATIMENT \u2592 3\", \"Z\u00dcRICH\", \"ZH\", "
          "\"8001\", \"Schweiz\"]\n"
          "TEL;PREF=1;TYPE=voice,work \"(212) 555-0100\"\n"
          "CATEGORIES [\"GOLF, TENNIS\", \"\", \"CLUB\"]\n"
          "NOTE \"Premi\u00e8re ligne, virgules; points-virgules.\\n\\nTroisi\u00e8me: \u00a35 \u00bd "
          "\u2265 3 ...\"\n"
          "X-CARDELLO-CODE \"\\\\\"\n"
          "X-CARDELLO-TAG \"1\"\n"
          "END\n");
}

}  // namespace
