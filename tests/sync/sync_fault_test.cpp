// A sync that stops anywhere, and servers that fail: each a clear message,
// and the next sync completes with nothing doubled or lost.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "sync_fixture.h"

namespace synctest {
namespace {

using cardfile::CardField;

// Every card of a side by its fields (the tag and the UID aside), sorted:
// two sides with the same multiset hold the same cards, none doubled.
std::vector<std::string> Fingerprints(const std::vector<cardfile::Card>& cards) {
  std::vector<std::string> prints;
  for (const cardfile::Card& card : cards) {
    std::string print;
    for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
      if (static_cast<CardField>(i) != CardField::Tag) print += card.Get(static_cast<CardField>(i)) + "|";
    }
    prints.push_back(print);
  }
  std::sort(prints.begin(), prints.end());
  return prints;
}

std::vector<cardfile::Card> CardsOf(carddav::MemoryCards& cards) {
  std::vector<cardfile::Card> list;
  for (const carddav::LocalCard& card : cards.List()) list.push_back(card.card);
  return list;
}

struct Crash {};

// The cards here, ending as a crash would at the `crash_at`-th change or
// save: the changes since the last save are gone, and a save that crashes
// has written the cards but not yet the state.
class CrashingCards : public carddav::LocalCards {
 public:
  CrashingCards(carddav::MemoryCards& inner, const carddav::SyncState& saved, int crash_at)
      : inner_(inner), saved_(saved), crash_at_(crash_at) {}

  std::vector<carddav::LocalCard> List() override { return inner_.List(); }
  std::string Add(const cardfile::Card& card, const std::string& uid) override {
    Step();
    return inner_.Add(card, uid);
  }
  void Change(const std::string& uid, const cardfile::Card& card) override {
    Step();
    inner_.Change(uid, card);
  }
  void Delete(const std::string& uid) override {
    Step();
    inner_.Delete(uid);
  }
  void Tag(const std::string& uid) override {
    Step();
    inner_.Tag(uid);
  }
  void Save(const carddav::SyncState& state) override {
    if (++steps_ == crash_at_) {
      inner_.Save(saved_);
      throw Crash{};
    }
    inner_.Save(state);
    saved_ = state;
  }
  int steps() const { return steps_; }

 private:
  void Step() {
    if (++steps_ == crash_at_) throw Crash{};
  }
  carddav::MemoryCards& inner_;
  carddav::SyncState saved_;
  int crash_at_;
  int steps_ = 0;
};

class SyncFaultTest : public SyncTest {
 protected:
  // The settings of the scenario's syncs: through `sync_origin_` when set.
  carddav::SyncSettings ScenarioSettings() const {
    return Settings((sync_origin_.empty() ? server_.origin() : sync_origin_) + "/" + kUser + "/" +
                    book_name_ + "/");
  }

  // One sync's worth of work in a new address book, with the cards here in
  // `dir`: four cards here and three there synced; then here an edit, an
  // add, a delete and a change of the card the server changes too; there an
  // edit, an add and a delete.
  void SetUpScenario(const std::string& book, const testsupport::TempDir& dir) {
    UseNewAddressBook(book);
    carddav::SyncState state;
    carddav::MemoryCards cards(dir.path().string(), state);
    for (const char* last : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) {
      cards.Add(MakeCard(last, "AL", "2175550100"), std::string(1, static_cast<char>(last[0] - 'A' + 'a')));
    }
    PutOnServer("x.vcf", PeerVCard("x", "Xray", "Xena"));
    PutOnServer("y.vcf", PeerVCard("y", "Yankee", "Yul"));
    PutOnServer("z.vcf", PeerVCard("z", "Zulu", "Zoe"));
    carddav::SyncRun run = carddav::RunSync(ScenarioSettings(), cards, state, {});
    ASSERT_EQ(run.exit_code, 0) << run.error;

    cardfile::Card alpha = *cards.Find("a");
    alpha.Set(CardField::City, "AUSTIN");
    cards.Change("a", alpha);
    cards.Add(MakeCard("ECHO", "ED"), "e");
    cards.Delete("b");
    cardfile::Card delta = *cards.Find("d");
    delta.Set(CardField::Phone, "3125550111");
    cards.Change("d", delta);
    cards.Save(state);  // the user's edits were saved before the sync
    PutOnServer("x.vcf", PeerVCard("x", "Xray", "Xena", "TEL:(217) 555-0142\r\n"));
    PutOnServer("w.vcf", PeerVCard("w", "Whiskey", "Will"));
    DeleteOnServer("y.vcf");
    PutOnServer("d.vcf", PeerVCard("d", "Delta", "Al", "TEL:(217) 555-0199\r\n"));
  }

  // Syncs the cards of `dir` once more, without faults, and returns what
  // both sides then hold.
  std::vector<std::string> Recover(const testsupport::TempDir& dir) {
    carddav::SyncState state;
    carddav::MemoryCards cards(dir.path().string(), state);
    carddav::SyncRun run = carddav::RunSync(ScenarioSettings(), cards, state, {});
    EXPECT_EQ(run.exit_code, 0) << run.error;
    ExpectSidesEqual(cards);
    std::vector<cardfile::Card> there;
    for (const auto& [uid, card] : ServerCards()) there.push_back(card);
    EXPECT_EQ(Fingerprints(there), Fingerprints(CardsOf(cards)));
    return Fingerprints(CardsOf(cards));
  }

  std::string sync_origin_;
};

TEST_F(SyncFaultTest, ACrashAtAnyChangeOrSaveLeavesAStateTheNextSyncCompletesFrom) {
  std::vector<std::string> expected;
  for (int crash_at = 0;; ++crash_at) {
    SCOPED_TRACE("crash at step " + std::to_string(crash_at));
    testsupport::TempDir dir;
    SetUpScenario("crash" + std::to_string(crash_at), dir);
    carddav::SyncState state;
    carddav::MemoryCards cards(dir.path().string(), state);
    CrashingCards crashing(cards, state, crash_at);
    bool crashed = false;
    try {
      carddav::SyncRun run = carddav::RunSync(ScenarioSettings(), crashing, state, {});
      EXPECT_EQ(run.exit_code, 0) << run.error;
    } catch (const Crash&) {
      crashed = true;
    }
    std::vector<std::string> after = Recover(dir);
    if (crash_at == 0) {
      expected = after;
      // Both versions of the conflict, the edits, adds and deletes of both
      // sides: 4 + 3 - 2 deleted + 2 added + 1 conflict copy.
      EXPECT_EQ(expected.size(), 8u);
      continue;
    }
    EXPECT_EQ(after, expected);
    if (!crashed) break;  // past the last step
  }
}

TEST_F(SyncFaultTest, AConnectionLostAtAnyRequestEndsWithAMessageAndTheNextSyncCompletes) {
  FaultProxy proxy(server_.port());
  sync_origin_ = proxy.origin();
  std::vector<std::string> expected;
  for (int drop_at = 0;; ++drop_at) {
    SCOPED_TRACE("connection lost at request " + std::to_string(drop_at));
    testsupport::TempDir dir;
    SetUpScenario("drop" + std::to_string(drop_at), dir);
    int requests = 0;
    proxy.SetPlan([&](const ProxyRequest&) {
      ProxyAnswer answer;
      if (++requests == drop_at) answer.kind = ProxyAnswer::kDrop;
      return answer;
    });
    carddav::SyncState state;
    carddav::MemoryCards cards(dir.path().string(), state);
    carddav::SyncRun run = carddav::RunSync(ScenarioSettings(), cards, state, {});
    proxy.SetPlan({});
    const bool dropped = drop_at > 0 && requests >= drop_at;
    if (dropped) {
      EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
      EXPECT_NE(run.error.find("the connection to 127.0.0.1 was lost"), std::string::npos) << run.error;
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.error;
    }
    std::vector<std::string> after = Recover(dir);
    if (drop_at == 0) {
      expected = after;
      continue;
    }
    EXPECT_EQ(after, expected);
    if (!dropped) break;
  }
}

TEST_F(SyncFaultTest, TheServerStoppedInTheMiddle) {
  for (int i = 0; i < 20; ++i) cards_.Add(MakeCard("CARD" + std::to_string(i), "NEW"), "");
  bool stopped = false;
  carddav::SyncRun run = Sync(nullptr, nullptr, [&](const carddav::SyncProgress& progress) {
    if (progress.phase == carddav::SyncPhase::kSending && progress.done == 7 && !stopped) {
      server_.Stop();
      stopped = true;
    }
  });
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_NE(run.error.find("cannot connect to 127.0.0.1"), std::string::npos) << run.error;
  EXPECT_EQ(run.summary.sent_new, 7);
  server_.Start();
  EXPECT_EQ(SyncOk().sent_new, 13);
  ExpectSidesEqual(cards_);
  EXPECT_EQ(ServerCards().size(), 20u);
}

TEST_F(SyncFaultTest, ACardChangedOnTheServerWhileWeUploadIsRefusedThenKeptAsAConflict) {
  cards_.Add(MakeCard("RACE", "RAY", "2175550100"), "r-1");
  SyncOk();
  cardfile::Card ours = *cards_.Find("r-1");
  ours.Set(CardField::City, "PEORIA");
  cards_.Change("r-1", ours);
  bool changed = false;
  carddav::SyncRun run = Sync(nullptr, nullptr, [&](const carddav::SyncProgress& progress) {
    // After our fetch of the server's card and before our upload into it.
    if (progress.phase == carddav::SyncPhase::kFetching && !changed) {
      PutOnServer("r-1.vcf", PeerVCard("r-1", "Race", "Ray", "TEL:(309) 555-0100\r\n"));
      changed = true;
    }
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(run.exit_code, 0) << run.error;
  ASSERT_EQ(run.summary.conflicts.size(), 1u);
  EXPECT_EQ(cards_.Find("r-1")->Get(CardField::Phone), "3095550100");
  EXPECT_EQ(cards_.size(), 2u);
  ExpectSidesEqual(cards_);
}

TEST_F(SyncFaultTest, AWrongPasswordIsRefusedWithTheServersReasonAndNeverShown) {
  cards_.Add(MakeCard("KEEP", "ME"), "k-1");
  testsupport::TempDir dir;
  const std::string wrong = "not-the-Password-7";
  std::ofstream(dir.file("password")) << wrong << "\n";
  ::chmod(dir.file("password").c_str(), 0600);
  carddav::SyncSettings settings = Settings();
  settings.password_file = dir.file("password");
  carddav::SyncRun run = Sync(nullptr, &settings);
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_NE(run.error.find("401 Unauthorized (the user name or password is wrong)"), std::string::npos)
      << run.error;
  EXPECT_EQ(run.error.find(wrong), std::string::npos);
  EXPECT_EQ(carddav::FailureText(run).find(wrong), std::string::npos);
  EXPECT_EQ(cards_.size(), 1u);
  EXPECT_TRUE(state_.entries.empty());
}

// The server's answers spoiled on their way by the proxy: each refused with
// its own message, the cards here as they were.
TEST_F(SyncFaultTest, ServerFailuresAndBadAnswersEndWithAMessage) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&c;</d:href></d:response></d:multistatus>";
  struct Case {
    const char* name;
    std::string method;  // the request that goes wrong
    ProxyAnswer answer;
    const char* message;
  };
  const auto reply = [](const std::string& text) {
    return ProxyAnswer{ProxyAnswer::kReply, text, {}, {}, {}, false};
  };
  const auto rewrite = [](std::function<std::string(const std::string&)> f) {
    return ProxyAnswer{ProxyAnswer::kForward, "", std::move(f), {}, {}, false};
  };
  const std::vector<Case> cases = {
      {"a 503 with the server's reason", "REPORT",
       reply(HttpReply(503, "Service Unavailable", "text/plain", "down for maintenance\n")),
       "asking for the changes: the server answered 503 Service Unavailable: down for maintenance"},
      {"a 500 on an upload", "PUT", reply(HttpReply(500, "Internal Server Error", "text/html", "<p>x</p>")),
       "uploading a card: the server answered 500 Internal Server Error"},
      {"XML cut short", "REPORT",
       rewrite([](const std::string& body) { return body.substr(0, body.size() / 2); }),
       "the server's answer is no well-formed XML"},
      {"no XML at all", "PROPFIND", rewrite([](const std::string&) { return std::string("<html>"); }),
       "the server's answer is no well-formed XML"},
      {"entities declared", "REPORT", reply(HttpReply(207, "Multi-Status", "application/xml", laughs)),
       "the server's answer declares a document type: refused"},
      {"a huge answer", "REPORT",
       reply(HttpReply(207, "Multi-Status", "application/xml",
                       "<d:multistatus xmlns:d=\"DAV:\">" + std::string(3 << 20, ' ') + "</d:multistatus>")),
       "the server's answer is larger than 2 MB: refused"},
  };
  FaultProxy proxy(server_.port());
  carddav::SyncSettings settings = Settings(proxy.origin() + "/" + kUser + "/book/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    carddav::MemoryCards cards;
    cards.Add(MakeCard("STAYS", "HERE"), "");
    carddav::SyncState state;
    proxy.SetPlan(
        [&](const ProxyRequest& request) { return request.method == c.method ? c.answer : ProxyAnswer{}; });
    carddav::SyncRun run =
        carddav::RunSync(settings, cards, state, {}, carddav::RunOptions{std::size_t{2} << 20, false, {}});
    EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_TRUE(state.sync_token.empty());
  }
}

TEST_F(SyncFaultTest, AServerThatNeverAnswersTimesOutOrIsLeftWhenTheSyncIsStopped) {
  // It takes the connection (the kernel does) but never reads or answers.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  carddav::SyncSettings settings =
      Settings("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  settings.timeout_seconds = 1;
  carddav::SyncRun run = Sync(nullptr, &settings);
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_NE(run.error.find("the server 127.0.0.1 did not answer within 1 second"), std::string::npos)
      << run.error;

  // Asked to stop while it waits (the program told to end): it ends then,
  // not at the timeout.
  settings.timeout_seconds = 600;
  int asked = 0;
  carddav::RunOptions options;
  options.stop = [&asked] { return ++asked > 2; };
  run = carddav::RunSync(settings, cards_, state_, {}, options);
  ::close(fd);
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_EQ(run.error, carddav::kStoppedText);
}

TEST_F(SyncFaultTest, ARedirectToAnotherHostIsRefusedUnlessTheSettingsAllowIt) {
  FaultProxy other(server_.port(), "127.0.0.2");  // the same server under another name
  FaultProxy first(server_.port());
  first.SetPlan([&](const ProxyRequest& request) {
    ProxyAnswer answer;
    answer.kind = ProxyAnswer::kReply;
    answer.reply = HttpReply(301, "Moved Permanently", "text/plain", "",
                             "Location: " + other.origin() + request.target + "\r\n");
    return answer;
  });
  cards_.Add(MakeCard("MOVED", "MO"), "");
  carddav::SyncSettings settings = Settings(first.origin() + "/" + kUser + "/book/");
  carddav::SyncRun run = Sync(nullptr, &settings);
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_NE(run.error.find("the server sends us on to another host, 127.0.0.2: refused"), std::string::npos)
      << run.error;
  EXPECT_TRUE(other.Requests().empty()) << "the password went to the other host";

  settings.redirect_hosts = {"127.0.0.2"};
  run = Sync(nullptr, &settings);
  EXPECT_EQ(run.exit_code, 0) << run.error;
  ExpectSidesEqual(cards_);
}

TEST_F(SyncFaultTest, UploadsAnsweredWithoutAnETagAreKnownAgainWhenTheyComeBack) {
  FaultProxy proxy(server_.port());
  proxy.SetPlan([](const ProxyRequest& request) {
    ProxyAnswer answer;
    if (request.method == "PUT") answer.drop_header = "etag";
    return answer;
  });
  carddav::SyncSettings settings = Settings(proxy.origin() + "/" + kUser + "/book/");
  cardfile::Card lower = MakeCard("Lowe", "Lia");  // an imported card keeps its case
  cards_.Add(lower, "l-1");
  cards_.Add(MakeCard("UPPER", "UMA"), "u-1");
  ASSERT_EQ(Sync(nullptr, &settings).exit_code, 0);
  EXPECT_EQ(state_.entries["l-1"].etag, "");

  carddav::SyncRun run = Sync(nullptr, &settings);
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(run.summary.got_changed + run.summary.sent_changed, 0);
  EXPECT_TRUE(run.summary.conflicts.empty());
  EXPECT_EQ(cards_.Find("l-1")->Get(CardField::LastName), "Lowe");
  EXPECT_NE(state_.entries["l-1"].etag, "");

  cardfile::Card upper = *cards_.Find("u-1");
  upper.Set(CardField::City, "UTICA");
  cards_.Change("u-1", upper);
  run = Sync(nullptr, &settings);
  EXPECT_EQ(run.summary.sent_changed, 1);
  ExpectSidesEqual(cards_);
}

}  // namespace
}  // namespace synctest
