#include "sync_fixture.h"

#include <sstream>

#include "cardtool/cardtool.h"
#include "sync/http_client.h"
#include "sync/vcard_merge.h"

namespace synctest {

using cardfile::CardField;

cardfile::Card MakeCard(const std::string& last, const std::string& first, const std::string& phone,
                        const std::string& city, const std::vector<std::string>& back) {
  cardfile::Card card;
  card.Set(CardField::LastName, last);
  card.Set(CardField::FirstName, first);
  card.Set(CardField::Phone, phone);
  card.Set(CardField::City, city);
  card.Set(CardField::Tag, "0");
  for (std::size_t i = 0; i < back.size() && i < 11; ++i)
    card.Set(cardfile::BackLines(static_cast<int>(i) + 1), back[i]);
  return card;
}

int RunCardtoolHere(const std::vector<std::string>& words, std::string* out, std::string* err) {
  std::vector<std::string> argv = {"cardtool"};
  argv.insert(argv.end(), words.begin(), words.end());
  std::ostringstream out_stream, err_stream;
  const int code = cardtool::RunCardtool(argv, out_stream, err_stream);
  if (out != nullptr) *out = out_stream.str();
  if (err != nullptr) *err = err_stream.str();
  return code;
}

std::string PeerVCard(const std::string& uid, const std::string& family, const std::string& given,
                      const std::string& extra_lines) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + given + " " + family + "\r\nN:" + family +
         ";" + given + ";;;\r\n" + extra_lines + "END:VCARD\r\n";
}

SyncTest::SyncTest() : book_(server_.MakeAddressBook("book")) {}

void SyncTest::UseNewAddressBook(const std::string& name) {
  book_name_ = name;
  book_ = server_.MakeAddressBook(name);
}

carddav::SyncSettings SyncTest::Settings(const std::string& url) const {
  carddav::SyncSettings settings;
  settings.file = "sync.conf";
  settings.url = url.empty() ? book_ : url;
  settings.user = kUser;
  settings.password_file = server_.password_file();
  // Radicale on a busy two-core machine may take its time over a thousand
  // cards; only the tests of a silent server wait for a shorter limit.
  settings.timeout_seconds = 120;
  return settings;
}

carddav::SyncRun SyncTest::Sync(carddav::LocalCards* cards, const carddav::SyncSettings* settings,
                                const carddav::ProgressFunction& progress, std::size_t answer_limit) {
  const carddav::SyncSettings mine = Settings();
  return carddav::RunSync(settings != nullptr ? *settings : mine, cards != nullptr ? *cards : cards_, state_,
                          progress, carddav::RunOptions{answer_limit, false, {}});
}

carddav::SyncSummary SyncTest::SyncOk(carddav::LocalCards* cards) {
  carddav::SyncRun run = Sync(cards);
  EXPECT_EQ(run.exit_code, carddav::kSyncDone) << run.error;
  return run.summary;
}

std::string SyncTest::PutOnServer(const std::string& name, const std::string& vcard,
                                  const std::string& if_match) {
  carddav::HttpOptions options;
  options.user = kUser;
  options.password = kPassword;
  options.home_host = "127.0.0.1";
  carddav::HttpClient http(options);
  std::vector<std::string> headers = {"Content-Type: text/vcard; charset=utf-8"};
  if (!if_match.empty()) headers.push_back("If-Match: " + if_match);
  carddav::HttpResponse answer = http.Send("PUT", book_ + name, headers, vcard);
  EXPECT_TRUE(answer.status == 201 || answer.status == 204) << answer.status << " " << answer.body;
  return answer.etag;
}

void SyncTest::DeleteOnServer(const std::string& name) {
  carddav::HttpOptions options;
  options.user = kUser;
  options.password = kPassword;
  options.home_host = "127.0.0.1";
  carddav::HttpClient http(options);
  carddav::HttpResponse answer = http.Send("DELETE", book_ + name, {}, {});
  EXPECT_TRUE(answer.status == 200 || answer.status == 204) << answer.status;
}

std::map<std::string, std::string> SyncTest::ServerVCards() const {
  std::map<std::string, std::string> vcards;
  for (const auto& [name, text] : server_.StoredCards(book_name_)) {
    std::optional<carddav::RemoteCard> card = carddav::ReadRemoteCard(text);
    EXPECT_TRUE(card.has_value()) << name;
    if (!card) continue;
    EXPECT_TRUE(vcards.emplace(card->uid, text).second) << "the server holds " << card->uid << " twice";
  }
  return vcards;
}

std::map<std::string, cardfile::Card> SyncTest::ServerCards() const {
  std::map<std::string, cardfile::Card> cards;
  for (const auto& [uid, text] : ServerVCards()) cards[uid] = carddav::ReadRemoteCard(text)->card;
  return cards;
}

void SyncTest::ExpectSidesEqual(carddav::MemoryCards& cards) const {
  std::map<std::string, cardfile::Card> there = ServerCards();
  std::vector<carddav::LocalCard> here = cards.List();
  EXPECT_EQ(here.size(), there.size());
  for (const carddav::LocalCard& card : here) {
    auto found = there.find(card.uid);
    ASSERT_NE(found, there.end()) << "not on the server: " << carddav::CardName(card.card);
    // The same fields, or ours as the server's mapping reads them (in
    // capitals).
    EXPECT_TRUE(
        carddav::SameFields(card.card, found->second) ||
        carddav::SameFields(carddav::ReadRemoteCard(carddav::NewVCard(card.card, "x"))->card, found->second))
        << carddav::CardName(card.card) << " differs from the server's " << carddav::CardName(found->second);
  }
}

std::string SyncTest::UidOf(carddav::MemoryCards& cards, const std::string& last) {
  for (const carddav::LocalCard& card : cards.List()) {
    if (card.card.Get(CardField::LastName) == last) return card.uid;
  }
  return {};
}

}  // namespace synctest
