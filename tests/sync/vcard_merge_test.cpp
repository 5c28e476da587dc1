// Our change put into the server's vCard: our fields replace theirs, and
// everything else goes up as the server had it.

#include "sync/vcard_merge.h"

#include <gtest/gtest.h>

#include "sync/sync_state.h"
#include "sync_fixture.h"

namespace {

using cardfile::Card;
using cardfile::CardField;

const std::string kServer =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Phone//EN\r\n"
    "UID:abc-1\r\n"
    "FN;CHARSET=UTF-8:Dr. Jürgen Weiß\r\n"
    "N:Weiß;Jürgen;;Dr.;\r\n"
    "ORG:Acme;Sales\r\n"
    "item1.TEL;TYPE=cell,pref:+1 217 555 0100\r\n"
    "item1.X-ABLabel:mobile\r\n"
    "TEL;TYPE=fax:217 555 0101\r\n"
    "ADR;TYPE=home:;;1 Main St;Springfield;IL;62701;USA\r\n"
    "EMAIL:one@example.org\r\n"
    "EMAIL:two@example.org\r\n"
    "EMAIL:three@example.org\r\n"
    "NOTE:line 1\\nline 2\\nline 3\\nline 4\\nline 5\\nline 6\\nline 7\\nline 8\\nline 9\\nline 10\\nline "
    "1\r\n"
    " 1\\nline 12\\nline 13\r\n"
    "REV:20200101T000000Z\r\n"
    "X-SOCIALPROFILE;TYPE=twitter:@jw\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/"
    "2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQk\r\n"
    " KCw4MCgsNCwkJDRENDQ4PEBAQCgwSExIQEw4QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQ\r\n"
    "END:VCARD\r\n";

Card Base() { return carddav::ReadRemoteCard(kServer)->card; }

Card Mapped(const std::string& vcard) { return carddav::ReadRemoteCard(vcard)->card; }

// The server's lines that `merged` no longer holds byte for byte.
std::vector<std::string> LostLines(const std::string& merged) {
  std::vector<std::string> lost;
  for (const carddav::ContentLine& line : carddav::SplitContentLines(kServer)) {
    if (merged.find(line.raw + "\r\n") == std::string::npos) lost.push_back(line.name);
  }
  return lost;
}

TEST(VCardMerge, AChangedPhoneTakesThePlaceOfTheOneTheCardShowsAndNothingElseMoves) {
  Card ours = Base();
  ASSERT_EQ(ours.Get(CardField::Phone), "2175550100");
  ours.Set(CardField::Phone, "3125550111");
  const std::string merged = carddav::MergedVCard(kServer, Base(), ours, "abc-1", "20240131T120000Z");
  EXPECT_NE(merged.find("item1.TEL;TYPE=cell,pref:(312) 555-0111\r\n"), std::string::npos) << merged;
  EXPECT_EQ(LostLines(merged), (std::vector<std::string>{"TEL", "REV"}));
  EXPECT_NE(merged.find("REV:20240131T120000Z\r\n"), std::string::npos);
  EXPECT_TRUE(carddav::SameFields(Mapped(merged), ours));
  // The long note the card holds only in part, the third e-mail, the photo:
  // all as they were, the photo's folding too.
  EXPECT_NE(merged.find("line 13"), std::string::npos);
}

TEST(VCardMerge, EachGroupOfFieldsReplacesOnlyItsOwnProperties) {
  struct Case {
    const char* name;
    void (*change)(Card&);
    std::vector<std::string> lost;  // the server's lines replaced
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"the name: N and FN follow, the prefix as the card holds it, the charset goes with the old value",
       [](Card& c) { c.Set(CardField::LastName, "WHITE"); },
       {"FN", "N", "REV"},
       {"N:WHITE;DR. JÜRGEN;;;\r\n", "FN:DR. JÜRGEN WHITE\r\n"},
       {"Weiß;"}},
      {"the address keeps its type and its country",
       [](Card& c) { c.Set(CardField::City, "CHICAGO"); },
       {"ADR", "REV"},
       {"ADR;TYPE=home:;;1 MAIN ST;CHICAGO;IL;62701;USA\r\n"},
       {}},
      {"a company cleared takes ORG away",
       [](Card& c) { c.Set(CardField::Company, ""); },
       {"ORG", "REV"},
       {},
       {"ORG"}},
      {"a code is ours alone",
       [](Card& c) { c.Set(CardField::Code, "A"); },
       {"REV"},
       {"X-CARDELLO-CODE:A\r\n"},
       {}},
      {"keywords", [](Card& c) { c.Set(CardField::Note1, "GOLF"); }, {"REV"}, {"CATEGORIES:GOLF\r\n"}, {}},
      {"the tag does not travel", [](Card& c) { c.Set(CardField::Tag, "1"); }, {}, {}, {"X-CARDELLO-TAG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Card ours = Base();
    c.change(ours);
    const std::string merged = carddav::MergedVCard(kServer, Base(), ours, "abc-1", "20240131T120000Z");
    EXPECT_EQ(LostLines(merged), c.lost) << merged;
    for (const std::string& text : c.present)
      EXPECT_NE(merged.find(text), std::string::npos) << text << merged;
    for (const std::string& text : c.absent) EXPECT_EQ(merged.find(text), std::string::npos) << text;
    EXPECT_TRUE(carddav::SameFields(Mapped(merged), Mapped(carddav::NewVCard(ours, "x")))) << merged;
  }
}

TEST(VCardMerge, ACardOfAnOldPhoneKeepsItsQuotedPrintableLinesAndGetsAUid) {
  const std::string old_phone =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0A=\r\nsecond line\r\n"
      "TEL;CELL:555-0100\r\nEND:VCARD\r\n";
  Card base = Mapped(old_phone);
  Card ours = base;
  ours.Set(CardField::Phone, "2175550123");
  const std::string merged = carddav::MergedVCard(old_phone, base, ours, "uid-9", "");
  EXPECT_NE(merged.find("NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0A=\r\nsecond line\r\n"),
            std::string::npos)
      << merged;
  EXPECT_NE(merged.find("TEL;CELL:(217) 555-0123\r\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("UID:uid-9\r\nEND:VCARD\r\n"), std::string::npos) << merged;
  EXPECT_TRUE(carddav::SameFields(Mapped(merged), ours));
}

TEST(VCardMerge, APhoneAddedWhereTheServerHadNoneAndANewCardOfOurs) {
  const std::string server = synctest::PeerVCard("p-1", "Doe", "Jane");
  Card ours = Mapped(server);
  ours.Set(CardField::Phone, "2175550100");
  const std::string merged = carddav::MergedVCard(server, Mapped(server), ours, "p-1", "");
  EXPECT_NE(merged.find("TEL;TYPE=voice,home;PREF=1:(217) 555-0100\r\nEND:VCARD\r\n"), std::string::npos)
      << merged;
  EXPECT_EQ(merged.find("UID:"), merged.rfind("UID:"));  // one UID

  Card tagged = synctest::MakeCard("NEW", "NED");
  tagged.Set(CardField::Tag, "1");
  const std::string fresh = carddav::NewVCard(tagged, "n-1");
  EXPECT_EQ(fresh.rfind("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:n-1\r\n", 0), 0u) << fresh;
  EXPECT_EQ(fresh.find("X-CARDELLO-TAG"), std::string::npos);
  EXPECT_TRUE(carddav::SameFields(Mapped(fresh), tagged));
  EXPECT_EQ(carddav::ReadRemoteCard(fresh)->uid, "n-1");
}

// A body of more than one card, or of cards left open: the change goes
// into the card the sync reads, so it reads back.
TEST(VCardMerge, AChangeGoesIntoTheCardTheServersBodyIsReadFrom) {
  const char* const bodies[] = {
      // A card left open by the next BEGIN, and an END the reader takes for
      // no line at all (".END"): the first card is the one read.
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:First;Ann\r\nBEGIN:VCARD\r\nN:Second;Bob\r\n"
      "BEGIN:VCARD\r\nN:Third;Cy\r\n.END:VCARD\r\n",
      // A card left open, then one that ends: the one that ends.
      "BEGIN:VCARD\r\nN:Open;Ann\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Closed;Bob\r\nEND:VCARD\r\n",
      // Two whole cards: the first.
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:One;Ann\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Two;Bob\r\nEND:VCARD\r\n",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const Card base = Mapped(body);
    Card ours = base;
    ours.Set(CardField::LastName, "CHANGED");
    const std::string merged = carddav::MergedVCard(body, base, ours, "u-1", "");
    std::optional<carddav::RemoteCard> back = carddav::ReadRemoteCard(merged);
    ASSERT_TRUE(back.has_value()) << merged;
    EXPECT_TRUE(carddav::SameFields(back->card, ours)) << merged;
    EXPECT_EQ(back->uid, "u-1") << merged;
  }
}

}  // namespace
