// The sync beside a second real client on the same address book
// (vdirsyncer, to a folder whose files are edited there), over TLS, and
// with a thousand cards.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "sync/vcard_merge.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

using cardfile::CardField;

class PeerTest : public SyncTest {
 protected:
  PeerTest() : peer_(book_, server_.password_file()) {}

  void PeerSync() {
    std::string output;
    ASSERT_TRUE(peer_.Sync(&output)) << output;
  }
  void WriteInFolder(const std::string& name, const std::string& text) {
    std::ofstream(peer_.folder() + "/" + name, std::ios::binary | std::ios::trunc) << text;
  }
  // The folder's cards by UID.
  std::map<std::string, cardfile::Card> FolderCards() const {
    std::map<std::string, cardfile::Card> cards;
    for (const auto& [name, text] : peer_.Files()) {
      std::optional<carddav::RemoteCard> card = carddav::ReadRemoteCard(text);
      EXPECT_TRUE(card.has_value()) << name;
      if (card) {
        EXPECT_TRUE(cards.emplace(card->uid, card->card).second) << card->uid << " twice";
      }
    }
    return cards;
  }
  std::string FolderText(const std::string& uid) const {
    for (const auto& [name, text] : peer_.Files()) {
      if (carddav::ReadRemoteCard(text)->uid == uid) return text;
    }
    return {};
  }
  void ExpectAllThreeEqual() {
    ExpectSidesEqual(cards_);
    std::map<std::string, cardfile::Card> folder = FolderCards();
    EXPECT_EQ(folder.size(), cards_.size());
    for (const carddav::LocalCard& card : cards_.List()) {
      ASSERT_TRUE(folder.count(card.uid)) << carddav::CardName(card.card) << " is not in the folder";
      EXPECT_TRUE(carddav::SameFields(folder[card.uid], card.card)) << carddav::CardName(card.card);
    }
  }

  Vdirsyncer peer_;
};

TEST_F(PeerTest, EditsAddsAndDeletesOnBothSidesMeetAndThePeersPhotoSurvivesOurEdit) {
  const std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(40000, 'Q') + "\r\n";
  WriteInFolder("photo.vcf", PeerVCard("photo-1", "Pic", "Pia", "TEL;TYPE=cell:217 555 0100\r\n" + photo));
  WriteInFolder("gone.vcf", PeerVCard("gone-1", "Gone", "Gil"));
  WriteInFolder("edit.vcf", PeerVCard("edit-1", "Edit", "Eda"));
  for (const char* last : {"ONE", "TWO", "THREE"}) cards_.Add(MakeCard(last, "HERE", "3125550100"), "");
  PeerSync();
  SyncOk();
  PeerSync();
  ExpectAllThreeEqual();

  // There: an edit, an add, a delete. Here: the same, and an edit of the
  // card with the photo.
  WriteInFolder("edit.vcf", PeerVCard("edit-1", "Edit", "Eda", "TEL:+1 309 555 0199\r\n"));
  WriteInFolder("new.vcf", PeerVCard("new-1", "Newman", "Nia"));
  std::filesystem::remove(peer_.folder() + "/gone.vcf");
  cardfile::Card one = *cards_.Find(UidOf(cards_, "ONE"));
  one.Set(CardField::City, "URBANA");
  cards_.Change(UidOf(cards_, "ONE"), one);
  cards_.Add(MakeCard("FOUR", "HERE"), "");
  cards_.Delete(UidOf(cards_, "TWO"));
  cardfile::Card pic = *cards_.Find("photo-1");
  pic.Set(CardField::Phone, "2175550177");
  cards_.Change("photo-1", pic);
  PeerSync();
  carddav::SyncSummary summary = SyncOk();
  EXPECT_EQ(summary.got_new, 1);
  EXPECT_EQ(summary.got_changed, 1);
  EXPECT_EQ(summary.deleted_here, 1);
  EXPECT_EQ(summary.sent_new, 1);
  EXPECT_EQ(summary.sent_changed, 2);
  EXPECT_EQ(summary.deleted_there, 1);
  PeerSync();
  ExpectAllThreeEqual();
  EXPECT_EQ(cards_.Find("edit-1")->Get(CardField::Phone), "3095550199");
  const std::string pic_text = FolderText("photo-1");
  EXPECT_NE(pic_text.find(std::string(40000, 'Q').substr(0, 70)), std::string::npos) << "the photo is lost";
  EXPECT_EQ(carddav::ReadRemoteCard(pic_text)->card.Get(CardField::Phone), "2175550177");

  // The same card changed on both sides: both versions everywhere.
  WriteInFolder("edit.vcf", PeerVCard("edit-1", "Edit", "Eda", "TEL:+1 309 555 0111\r\n"));
  cardfile::Card edit = *cards_.Find("edit-1");
  edit.Set(CardField::City, "NORMAL");
  cards_.Change("edit-1", edit);
  PeerSync();
  summary = SyncOk();
  ASSERT_EQ(summary.conflicts.size(), 1u);
  PeerSync();
  ExpectAllThreeEqual();
  int edits = 0;
  for (const auto& [uid, card] : FolderCards()) edits += card.Get(CardField::LastName) == "EDIT";
  EXPECT_EQ(edits, 2);
}

// Radicale's PUT takes longer the more cards the address book holds, so
// most of the thousand come down and a quarter goes up.
TEST_F(SyncTest, AThousandCardsBothWaysOnTheFirstSyncAndNothingMovesOnTheNext) {
  for (int i = 0; i < 250; ++i) {
    cards_.Add(MakeCard("HERE" + std::to_string(i), "ANN", "217555" + std::to_string(1000 + i)), "");
  }
  // The other 750 are on the server already, stored as its own files.
  const std::filesystem::path folder =
      server_.dir().path() / "collections" / "collection-root" / kUser / "book";
  for (int i = 0; i < 750; ++i) {
    std::ofstream(folder / ("there" + std::to_string(i) + ".vcf"), std::ios::binary)
        << PeerVCard("there-" + std::to_string(i), "There" + std::to_string(i), "Bob");
  }

  carddav::SyncSummary summary = SyncOk();
  EXPECT_EQ(summary.sent_new, 250);
  EXPECT_EQ(summary.got_new, 750);
  EXPECT_EQ(cards_.size(), 1000u);
  ExpectSidesEqual(cards_);
  summary = SyncOk();
  EXPECT_EQ(summary.sent_new + summary.sent_changed + summary.got_new + summary.got_changed, 0);
}

TEST(SyncTls, TheServersCertificateIsCheckedAndAnAuthorityOfTheUsersOwnIsTaken) {
  RadicaleServer server(true);
  const std::string book = server.MakeAddressBook("book");
  carddav::SyncSettings settings;
  settings.file = "sync.conf";
  settings.url = book;
  settings.user = kUser;
  settings.password_file = server.password_file();
  carddav::MemoryCards cards;
  cards.Add(MakeCard("SECURE", "SAM"), "");
  carddav::SyncState state;
  carddav::SyncRun run = carddav::RunSync(settings, cards, state, {});
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_NE(run.error.find("no trusted TLS connection to 127.0.0.1"), std::string::npos) << run.error;
  EXPECT_TRUE(state.entries.empty());

  settings.ca_file = server.ca_file();
  run = carddav::RunSync(settings, cards, state, {});
  EXPECT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(state.entries.size(), 1u);

  // Plain http to another machine is refused before anything is sent.
  settings.url = "http://192.0.2.1/dav/";
  run = carddav::RunSync(settings, cards, state, {});
  EXPECT_NE(run.error.find("refusing to send the password and the cards to 192.0.2.1 without TLS"),
            std::string::npos)
      << run.error;
}

}  // namespace
}  // namespace synctest
