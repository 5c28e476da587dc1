// `cardtool sync` on a card file against a real Radicale, beside a second
// real client (vdirsyncer, to a folder whose files are edited there): the
// cards go both ways, meet, keep both versions in a conflict and keep what
// a card cannot hold; a server that stops in the middle leaves nothing
// doubled or lost; and `cardtool verify` finds the card file sound after
// every sync.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "platform/file_lock.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/record_list.h"
#include "storage/var_file.h"
#include "sync/vcard_merge.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

namespace fs = std::filesystem;
using cardfile::Card;
using cardfile::CardField;

class CardtoolSyncTest : public SyncTest {
 protected:
  CardtoolSyncTest() : cards_dir_(home_.file("cards") + "/"), conf_(home_.file("sync.conf")) {
    fs::create_directories(cards_dir_);
    WriteSettings(book_);
    ::setenv("CARDELLO_SYNC_CONF", conf_.c_str(), 1);
  }
  ~CardtoolSyncTest() override { ::unsetenv("CARDELLO_SYNC_CONF"); }

  void WriteSettings(const std::string& url, const std::string& password_file = "") {
    std::ofstream(conf_, std::ios::trunc)
        << "# the test's address book\nurl = " << url << "\nuser = " << kUser
        << "\npassword_file = " << (password_file.empty() ? server_.password_file() : password_file)
        << "\ntimeout = 120\n";
    fs::permissions(conf_, fs::perms::owner_read | fs::perms::owner_write);
  }

  int Cardtool(const std::vector<std::string>& words) { return RunCardtoolHere(words, &out_, &err_); }
  // `cardtool sync`, then `cardtool verify` of the card file.
  int CardtoolSync() {
    const int code = Cardtool({"sync", cards_dir_});
    const std::string sync_out = out_, sync_err = err_;
    EXPECT_EQ(Cardtool({"verify", cards_dir_}), 0) << out_ << err_;
    out_ = sync_out;
    err_ = sync_err;
    return code;
  }
  void SyncDone() { ASSERT_EQ(CardtoolSync(), 0) << out_ << err_; }

  // Works on the card file as the program does, then saves and closes it.
  void WithCardFile(const std::function<void()>& work) {
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::ProgramFiles().SetProgramDir(cards_dir_);
    storage::SetMaxOpenFiles(10);
    cardfile::OpenCardFile();
    work();
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    cardfile::ProgramFiles().SetProgramDir("");
  }
  // The cards of the card file, with their UIDs.
  carddav::MemoryCards Here() {
    carddav::MemoryCards here;
    WithCardFile([&] {
      storage::RecordList records;
      storage::ListVarRecords(cardfile::FileName(cardfile::FileId::CardDat), records);
      storage::ForEachInList(records, [&](std::int32_t record) {
        Card card;
        cardfile::LoadCard(record, card);
        here.Add(card, cardfile::CardUid(record));  // throws on a UID twice
      });
      storage::ClearList(records);
    });
    return here;
  }
  void ChangeHere(const std::string& uid, const std::function<void(Card&)>& change) {
    WithCardFile([&] {
      cardfile::CardStore& store = cardfile::Store();
      store.CurrentRecNo = cardfile::RecordOfUid(uid);
      ASSERT_NE(store.CurrentRecNo, 0) << uid;
      cardfile::ReadCard(store.CurrentRecNo);
      store.old_card = store.card;
      change(store.card);
      cardfile::ChangeCard();
    });
  }
  void DeleteHere(const std::string& uid) {
    WithCardFile([&] {
      const std::int32_t record = cardfile::RecordOfUid(uid);
      cardfile::ReadCard(record);
      cardfile::DeleteCard(record);
    });
  }
  // Imports vCards into the card file (they keep their UIDs).
  void ImportHere(const std::string& vcards) {
    const std::string file = home_.file("in.vcf");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << vcards;
    ASSERT_EQ(Cardtool({"import", file, cards_dir_}), 0) << err_;
  }
  // A card of the server written as a file of its own in its folder.
  void StoreOnServer(const std::string& name, const std::string& vcard) {
    std::ofstream(server_.dir().path() / "collections" / "collection-root" / kUser / book_name_ / name,
                  std::ios::binary)
        << vcard;
  }

  testsupport::TempDir home_;
  std::string cards_dir_;
  std::string conf_;
  std::string out_, err_;
};

// The cheapest faithful thousand: the cards here come in through the
// import, those of the server lie in its folder, and most of them come
// down, as Radicale looks through every card it holds at each upload.
TEST_F(CardtoolSyncTest, AThousandCardsGoBothWaysOnTheFirstSyncAndNothingMovesOnTheNext) {
  std::string here;
  for (int i = 0; i < 100; ++i) {
    here += PeerVCard("here-" + std::to_string(i), "Here" + std::to_string(i), "Ann",
                      "TEL:217 555 " + std::to_string(1000 + i) + "\r\n");
  }
  for (int i = 0; i < 10; ++i) {
    const std::string both = PeerVCard("both-" + std::to_string(i), "Both" + std::to_string(i), "Cy");
    here += both;
    StoreOnServer("both" + std::to_string(i) + ".vcf", both);
  }
  ImportHere(here);
  for (int i = 0; i < 890; ++i) {
    StoreOnServer("there" + std::to_string(i) + ".vcf",
                  PeerVCard("there-" + std::to_string(i), "There" + std::to_string(i), "Bob"));
  }

  SyncDone();
  EXPECT_NE(out_.find("Up: 100 new cards, 0 changes; down: 890 new cards, 0 changes; deleted: 0 here, 0 on "
                      "the server; 0 conflicts\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("10 cards were on both sides already\n"), std::string::npos) << out_;
  EXPECT_NE(err_.find("Fetching cards: 900 of 900\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Sending changes to the server: 100 of 100\n"), std::string::npos) << err_;
  carddav::MemoryCards cards = Here();
  EXPECT_EQ(cards.size(), 1000u);
  ExpectSidesEqual(cards);

  SyncDone();
  EXPECT_NE(out_.find("Nothing to do"), std::string::npos) << out_;
}

TEST_F(CardtoolSyncTest, ItsCommandLineSettingsServerAndLockEachSayWhy) {
  ImportHere(PeerVCard("one-1", "One", "Ann"));
  const std::string wrong = home_.file("wrong");
  std::ofstream(wrong) << "not the password\n";
  fs::permissions(wrong, fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    const char* name;
    std::function<void()> before;
    std::vector<std::string> words;
    int code;
    std::string message;
  } cases[] = {
      {"no directory", [] {}, {"sync"}, 2, "usage: cardtool"},
      {"not a directory", [] {}, {"sync", "/nonexistent/cards"}, 2, "/nonexistent/cards: no such directory"},
      {"no settings", [this] { fs::remove(conf_); }, {"sync", cards_dir_}, 1, "no sync settings"},
      {"a wrong password",
       [&] { WriteSettings(book_, wrong); },
       {"sync", cards_dir_},
       1,
       "cardtool: Sync failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    EXPECT_EQ(Cardtool(c.words), c.code);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(err_.find("not the password"), std::string::npos) << err_;
    EXPECT_EQ(err_.find(kPassword), std::string::npos) << err_;
    EXPECT_TRUE(ServerCards().empty());
  }
  EXPECT_NE(err_.find("401"), std::string::npos) << err_;

  // Another program holds the card file: nothing moves.
  WriteSettings(book_);
  {
    platform::DirectoryLock lock;
    ASSERT_EQ(lock.Take(cards_dir_, platform::LockKind::kExclusive), platform::LockResult::kTaken);
    EXPECT_EQ(Cardtool({"sync", cards_dir_}), 1);
    EXPECT_NE(err_.find("in use by another program"), std::string::npos) << err_;
  }
  EXPECT_TRUE(ServerCards().empty());
  SyncDone();
  EXPECT_EQ(ServerCards().size(), 1u);
}

// Radicale stopped while cards come down, and while they go up (before an
// upload reaches it, and after it stored one whose answer never came): each
// sync that fails says why, and the next one completes with every card on
// both sides once.
TEST_F(CardtoolSyncTest, AServerStoppedInTheMiddleLeavesNothingDoubledOrLostAfterTheNextSync) {
  std::string here;
  for (int i = 0; i < 40; ++i)
    here += PeerVCard("here-" + std::to_string(i), "Here" + std::to_string(i), "Ann");
  ImportHere(here);
  for (int i = 0; i < 120; ++i) {
    StoreOnServer("there" + std::to_string(i) + ".vcf",
                  PeerVCard("there-" + std::to_string(i), "There" + std::to_string(i), "Bob"));
  }
  FaultProxy proxy(server_.port());
  WriteSettings(proxy.origin() + book_.substr(server_.origin().size()));
  // Stops the server at the n-th request of `method`, before it reaches the
  // server or after the server did it; either way the connection is lost.
  const auto stop_at = [&](const std::string& method, int n, bool after) {
    auto seen = std::make_shared<int>(0);
    proxy.SetPlan([this, method, n, after, seen](const ProxyRequest& request) {
      ProxyAnswer answer;
      if (request.method != method || ++*seen != n) return answer;
      if (after) {
        answer.answered = [this] { server_.Stop(); };
        answer.lose_answer = true;
      } else {
        server_.Stop();
        answer.kind = ProxyAnswer::kDrop;
      }
      return answer;
    });
  };
  const struct {
    const char* method;
    int n;
    bool after;
  } stops[] = {{"REPORT", 2, false}, {"PUT", 10, false}, {"PUT", 20, true}};
  for (const auto& [method, n, after] : stops) {
    SCOPED_TRACE(std::string(method) + " " + std::to_string(n));
    stop_at(method, n, after);
    EXPECT_EQ(CardtoolSync(), 1);
    EXPECT_NE(err_.find("cardtool: Sync failed: "), std::string::npos) << err_;
    server_.Start();
    proxy.SetPlan({});
  }
  SyncDone();
  carddav::MemoryCards cards = Here();
  EXPECT_EQ(cards.size(), 160u);
  ExpectSidesEqual(cards);  // and none twice on the server
  SyncDone();
  EXPECT_NE(out_.find("Nothing to do"), std::string::npos) << out_;
}

class CardtoolPeerTest : public CardtoolSyncTest {
 protected:
  CardtoolPeerTest() : peer_(book_, server_.password_file()) {}

  void PeerSync() {
    std::string output;
    ASSERT_TRUE(peer_.Sync(&output)) << output;
  }
  void WriteInFolder(const std::string& name, const std::string& text) {
    std::ofstream(peer_.folder() + "/" + name, std::ios::binary | std::ios::trunc) << text;
  }
  std::map<std::string, std::string> FolderTexts() const {
    std::map<std::string, std::string> texts;
    for (const auto& [name, text] : peer_.Files()) {
      std::optional<carddav::RemoteCard> card = carddav::ReadRemoteCard(text);
      EXPECT_TRUE(card.has_value()) << name;
      if (card) {
        EXPECT_TRUE(texts.emplace(card->uid, text).second) << card->uid << " twice in the folder";
      }
    }
    return texts;
  }
  // The card file, the server and the folder hold the same cards.
  void ExpectAllThreeEqual() {
    carddav::MemoryCards here = Here();
    ExpectSidesEqual(here);
    std::map<std::string, std::string> folder = FolderTexts();
    EXPECT_EQ(folder.size(), here.size());
    for (const carddav::LocalCard& card : here.List()) {
      ASSERT_TRUE(folder.count(card.uid)) << carddav::CardName(card.card) << " is not in the folder";
      const Card theirs = carddav::ReadRemoteCard(folder[card.uid])->card;
      EXPECT_TRUE(
          carddav::SameFields(theirs, card.card) ||
          carddav::SameFields(theirs, carddav::ReadRemoteCard(carddav::NewVCard(card.card, "x"))->card))
          << carddav::CardName(card.card);
    }
  }

  Vdirsyncer peer_;
};

TEST_F(CardtoolPeerTest, EditsAddsAndDeletesOnBothSidesMeetAConflictKeepsBothAndThePhotoStays) {
  const std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(30000, 'Q') + "\r\n";
  WriteInFolder("photo.vcf", PeerVCard("photo-1", "Pic", "Pia", "TEL;TYPE=cell:217 555 0100\r\n" + photo));
  WriteInFolder("gone.vcf", PeerVCard("gone-1", "Gone", "Gil"));
  WriteInFolder("edit.vcf", PeerVCard("edit-1", "Edit", "Eda"));
  ImportHere(PeerVCard("one-1", "One", "Here", "CATEGORIES:golf\r\n") + PeerVCard("two-1", "Two", "Here") +
             PeerVCard("three-1", "Three", "Here"));
  PeerSync();
  SyncDone();
  PeerSync();
  ExpectAllThreeEqual();

  // There: an edit, an add, a delete. Here the same, and an edit of the
  // card whose photo a card cannot hold.
  WriteInFolder("edit.vcf", PeerVCard("edit-1", "Edit", "Eda", "TEL:+1 309 555 0199\r\n"));
  WriteInFolder("new.vcf", PeerVCard("new-1", "Newman", "Nia"));
  fs::remove(peer_.folder() + "/gone.vcf");
  ChangeHere("one-1", [](Card& card) { card.Set(CardField::City, "URBANA"); });
  ImportHere(PeerVCard("four-1", "Four", "Here"));
  DeleteHere("two-1");
  ChangeHere("photo-1", [](Card& card) { card.Set(CardField::Phone, "2175550177"); });
  PeerSync();
  SyncDone();
  EXPECT_NE(out_.find("Up: 1 new card, 2 changes; down: 1 new card, 1 change; deleted: 1 here, 1 on the "
                      "server; 0 conflicts\n"),
            std::string::npos)
      << out_;
  PeerSync();
  ExpectAllThreeEqual();
  const std::string pic = FolderTexts()["photo-1"];
  EXPECT_NE(pic.find(std::string(30000, 'Q').substr(0, 60)), std::string::npos) << "the photo is lost";
  EXPECT_EQ(carddav::ReadRemoteCard(pic)->card.Get(CardField::Phone), "2175550177");
  EXPECT_EQ(Here().Find("edit-1")->Get(CardField::Phone), "3095550199");

  // The same card changed on both sides: the server's version takes it,
  // ours is a new tagged card, everywhere.
  WriteInFolder("edit.vcf", PeerVCard("edit-1", "Edit", "Eda", "TEL:+1 309 555 0111\r\n"));
  ChangeHere("edit-1", [](Card& card) { card.Set(CardField::City, "NORMAL"); });
  PeerSync();
  SyncDone();
  EXPECT_NE(out_.find("; 1 conflict\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Conflict: EDIT, EDA was changed here and on the server"), std::string::npos) << out_;
  PeerSync();
  ExpectAllThreeEqual();
  carddav::MemoryCards here = Here();
  const Card* server_version = here.Find("edit-1");
  ASSERT_NE(server_version, nullptr);
  EXPECT_EQ(server_version->Get(CardField::Phone), "3095550111");
  EXPECT_EQ(server_version->Get(CardField::City), "");
  int copies = 0;
  for (const carddav::LocalCard& card : here.List()) {
    if (card.uid == "edit-1" || card.card.Get(CardField::LastName) != "EDIT") continue;
    ++copies;
    EXPECT_EQ(card.card.Get(CardField::City), "NORMAL");
    EXPECT_EQ(card.card.Get(CardField::Tag), "1");
  }
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace synctest
