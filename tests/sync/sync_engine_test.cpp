// The sync against a real Radicale: first sync, later syncs, deletes,
// conflicts, and the card kept whole on the server.

#include <gtest/gtest.h>

#include <algorithm>

#include "sync/vcard_merge.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

using cardfile::CardField;

TEST_F(SyncTest, FirstSyncSendsAndFetchesEveryCardAndPairsTheSameUid) {
  PutOnServer("shared.vcf", PeerVCard("shared-1", "Smith", "John"));
  PutOnServer("theirs.vcf", PeerVCard("theirs-1", "Jones", "Ann", "TEL;TYPE=work:+1 (217) 555-0100\r\n"));
  cards_.Add(MakeCard("SMITH", "JOHN"), "shared-1");
  cards_.Add(MakeCard("MILLER", "MAX", "3125550199", "CHICAGO"), "");

  carddav::SyncSummary summary = SyncOk();
  EXPECT_TRUE(summary.first_sync);
  EXPECT_EQ(summary.sent_new, 1);
  EXPECT_EQ(summary.got_new, 1);
  EXPECT_EQ(summary.paired, 1);
  ExpectSidesEqual(cards_);
  ASSERT_NE(cards_.Find("theirs-1"), nullptr);
  EXPECT_EQ(cards_.Find("theirs-1")->Get(CardField::Phone), "2175550100");
  EXPECT_EQ(cards_.Find("theirs-1")->Get(CardField::Tag), "0");

  // Nothing changed: the next sync only asks.
  summary = SyncOk();
  EXPECT_FALSE(summary.first_sync);
  EXPECT_EQ(summary.sent_new + summary.sent_changed + summary.got_new + summary.got_changed, 0);
  EXPECT_EQ(carddav::SummaryLines(summary)[1],
            "Nothing to do: the cards here and on the server are the same");
}

// Both the sync-collection and the PROPFIND way (a server that offers no
// sync token).
class LaterSyncTest : public SyncTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LaterSyncTest, MovesOnlyChangesAndDeletesBothWays) {
  const bool tokens = GetParam();
  FaultProxy proxy(server_.port());
  if (!tokens) {
    proxy.SetPlan([](const ProxyRequest& request) {
      ProxyAnswer answer;
      if (request.method == "PROPFIND") {
        answer.rewrite = [](const std::string& body) {
          std::string out = body;
          for (std::size_t at; (at = out.find("sync-token")) != std::string::npos;)
            out.replace(at, 10, "not-token");
          return out;
        };
      }
      return answer;
    });
  }
  carddav::SyncSettings settings = Settings(proxy.origin() + "/" + kUser + "/book/");
  const auto sync = [&] {
    carddav::SyncRun run = Sync(nullptr, &settings);
    EXPECT_EQ(run.exit_code, 0) << run.error;
    return run.summary;
  };
  for (const char* last : {"ADAMS", "BAKER", "CLARK", "DAVIS"}) cards_.Add(MakeCard(last, "AL"), "");
  PutOnServer("e.vcf", PeerVCard("e-1", "Evans", "Eve"));
  PutOnServer("f.vcf", PeerVCard("f-1", "Fox", "Fay"));
  PutOnServer("g.vcf", PeerVCard("g-1", "Gray", "Gus"));
  sync();
  ExpectSidesEqual(cards_);

  proxy.ClearRequests();
  sync();
  for (const std::string& r : proxy.Requests()) {
    EXPECT_TRUE(r.rfind("PROPFIND", 0) == 0 || r.rfind("REPORT", 0) == 0) << r;
  }
  EXPECT_LE(proxy.Requests().size(), 3u);  // the address book, its changes (no card fetched)

  // Here: an edit, an add, a delete. There: the same.
  cardfile::Card adams = *cards_.Find(UidOf(cards_, "ADAMS"));
  adams.Set(CardField::City, "BOSTON");
  cards_.Change(UidOf(cards_, "ADAMS"), adams);
  cards_.Add(MakeCard("HILL", "HAL"), "");
  cards_.Delete(UidOf(cards_, "BAKER"));
  PutOnServer("e.vcf", PeerVCard("e-1", "Evans", "Eve", "TEL:555-123-4567\r\n"));
  PutOnServer("i.vcf", PeerVCard("i-1", "Irwin", "Ivy"));
  DeleteOnServer("f.vcf");

  proxy.ClearRequests();
  carddav::SyncSummary summary = sync();
  EXPECT_EQ(summary.sent_new, 1);
  EXPECT_EQ(summary.sent_changed, 1);
  EXPECT_EQ(summary.deleted_there, 1);
  EXPECT_EQ(summary.got_new, 1);
  EXPECT_EQ(summary.got_changed, 1);
  EXPECT_EQ(summary.deleted_here, 1);
  EXPECT_TRUE(summary.conflicts.empty());
  ExpectSidesEqual(cards_);
  EXPECT_EQ(cards_.Find("e-1")->Get(CardField::Phone), "5551234567");
  EXPECT_EQ(cards_.Find("f-1"), nullptr);
  EXPECT_EQ(ServerCards()[UidOf(cards_, "ADAMS")].Get(CardField::City), "BOSTON");
  const std::vector<std::string> requests = proxy.Requests();
  const auto puts = std::count_if(requests.begin(), requests.end(),
                                  [](const std::string& r) { return r.rfind("PUT", 0) == 0; });
  EXPECT_EQ(puts, 2);  // the edit and the add, nothing else
}

INSTANTIATE_TEST_SUITE_P(Tokens, LaterSyncTest, ::testing::Bool());

TEST_F(SyncTest, ADeleteOfACardChangedOnTheOtherSideBringsItBack) {
  cards_.Add(MakeCard("KEPT", "HERE", "2175550100"), "here-1");
  PutOnServer("there.vcf", PeerVCard("there-1", "Kept", "There"));
  SyncOk();
  // Deleted there, changed here; changed there, deleted here.
  DeleteOnServer("here-1.vcf");
  cardfile::Card here = *cards_.Find("here-1");
  here.Set(CardField::City, "SPRINGFIELD");
  cards_.Change("here-1", here);
  PutOnServer("there.vcf", PeerVCard("there-1", "Kept", "There", "NOTE:changed on the phone\r\n"));
  cards_.Delete("there-1");

  carddav::SyncSummary summary = SyncOk();
  EXPECT_EQ(summary.came_back.size(), 2u);
  ExpectSidesEqual(cards_);
  ASSERT_NE(cards_.Find("there-1"), nullptr);
  EXPECT_EQ(cards_.Find("there-1")->Get(cardfile::BackLines(1)), "changed on the phone");
  EXPECT_EQ(ServerCards()["here-1"].Get(CardField::City), "SPRINGFIELD");
}

TEST_F(SyncTest, AConflictKeepsBothVersionsAndNamesThem) {
  cards_.Add(MakeCard("CONFLICT", "CAROL", "2175550100"), "c-1");
  SyncOk();
  cardfile::Card ours = *cards_.Find("c-1");
  ours.Set(CardField::Phone, "3125550111");
  cards_.Change("c-1", ours);
  PutOnServer("c-1.vcf", PeerVCard("c-1", "Conflict", "Carol", "TEL:(217) 555-0199\r\n"));

  carddav::SyncSummary summary = SyncOk();
  ASSERT_EQ(summary.conflicts.size(), 1u);
  EXPECT_EQ(summary.conflicts[0].server_name, "CONFLICT, CAROL");
  EXPECT_EQ(summary.conflicts[0].our_name, "CONFLICT, CAROL");
  const std::vector<std::string> lines = carddav::SummaryLines(summary);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "Conflict: CONFLICT, CAROL was changed here and on the server: the card holds the server's "
                "version; ours is kept as a new tagged card, CONFLICT, CAROL"),
      lines.end());
  // The server's version on the card, ours a new tagged card, both up there.
  EXPECT_EQ(cards_.Find("c-1")->Get(CardField::Phone), "2175550199");
  ASSERT_EQ(cards_.size(), 2u);
  for (const carddav::LocalCard& card : cards_.List()) {
    if (card.uid == "c-1") continue;
    EXPECT_EQ(card.card.Get(CardField::Phone), "3125550111");
    EXPECT_EQ(card.card.Get(CardField::Tag), "1");
  }
  ExpectSidesEqual(cards_);
  EXPECT_EQ(SyncOk().conflicts.size(), 0u);
}

TEST_F(SyncTest, BothSidesChangedTheSameWayIsNoConflict) {
  cards_.Add(MakeCard("SAME", "SAM"), "s-1");
  SyncOk();
  cardfile::Card ours = *cards_.Find("s-1");
  ours.Set(CardField::Phone, "2175550100");
  cards_.Change("s-1", ours);
  PutOnServer("s-1.vcf", PeerVCard("s-1", "Same", "Sam", "TEL:217-555-0100\r\n"));
  carddav::SyncSummary summary = SyncOk();
  EXPECT_TRUE(summary.conflicts.empty());
  EXPECT_EQ(cards_.size(), 1u);
  ExpectSidesEqual(cards_);
}

TEST_F(SyncTest, OurChangeGoesUpIntoTheServersCardKeepingWhatTheCardCannotHold) {
  const std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(120000, 'A') + "\r\n";
  PutOnServer("p.vcf",
              PeerVCard("p-1", "Photo", "Pat",
                        "TEL;TYPE=cell:+1 217 555 0100\r\nEMAIL:a@example.org\r\nEMAIL:b@example.org\r\n"
                        "EMAIL:c@example.org\r\nX-PHONETIC-LAST-NAME:foh-toh\r\n" +
                            photo));
  SyncOk();
  cardfile::Card ours = *cards_.Find("p-1");
  ours.Set(CardField::Phone, "3125550111");
  ours.Set(CardField::City, "CHICAGO");
  cards_.Change("p-1", ours);
  EXPECT_EQ(SyncOk().sent_changed, 1);

  const std::string stored = ServerVCards()["p-1"];
  EXPECT_NE(stored.find(std::string(120000, 'A')), std::string::npos) << "the photo is lost";
  EXPECT_NE(stored.find("EMAIL:c@example.org"), std::string::npos);
  EXPECT_NE(stored.find("X-PHONETIC-LAST-NAME:foh-toh"), std::string::npos);
  EXPECT_NE(stored.find("TEL;TYPE=cell:(312) 555-0111"), std::string::npos) << stored.substr(0, 400);
  EXPECT_EQ(stored.find("2175550100"), std::string::npos);
  EXPECT_NE(stored.find("N:Photo;Pat;;;"), std::string::npos) << "an unchanged name keeps the server's form";
  ExpectSidesEqual(cards_);
}

}  // namespace
}  // namespace synctest
