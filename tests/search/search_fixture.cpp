#include "search_fixture.h"

#include <sstream>

#include "cardfile/card_store.h"
#include "cardtool/cardtool.h"
#include "platform/keys.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace searchtest {

namespace keys = platform::keys;
using cardfile::CardField;

const std::vector<FullCard>& SampleCards() {
  static const std::vector<FullCard> cards = {
      {"JOHN", "SMITH", "ACME SOFTWARE", "12 MAIN ST", "", "SPRINGFIELD", "IL", "627011234", "2175551234",
       "PARTY PEOPLE", "", "", "A", true},
      {"MARY", "JONES", "SOFTWORKS INC", "1 ELM RD", "ELM COURT", "SPRING VALLEY", "NY", "10977",
       "8455559876", "", "PARTY", "", "B"},
      {"ALAN", "BROWN", "PALM CO", "9 PALM DR", "", "PALM SPRINGS", "CA", "92262", "7605550000", "GOLF", "",
       "", "A"},
      {"ZOE", "ADAMS", "HARDWARE LTD", "5 OAK AVE", "", "BOSTON", "MA", "02108", "6175551111", "", "", "",
       "C", true},
      {"ANN", "ADAMS", "MICROSOFT", "77 GOLF RD", "", "SPRINGFIELD", "MA", "011034567", "4135550123",
       "GOLF PARTY", "", "GOLF", "A"},
      {"JANE", "ZEBRA", "ZOO INC", "3 ELM ST", "", "CHICAGO", "IL", "60601", "3125557777", "", "TENNIS", "",
       "B", true},
      {"JACK", "WHITE", "", "", "", "SPRINGFIELD", "OR", "62701", "5415550000", "", "", "", ""},
  };
  return cards;
}

const std::vector<std::int32_t>& BrowseOrder() {
  // Equal last names: the card entered last comes first.
  static const std::vector<std::int32_t> order = {kAdamsAnn, kAdamsZoe, kBrown, kJones,
                                                  kSmith,    kWhite,    kZebra};
  return order;
}

void SearchTest::MakeFullCards(const std::vector<FullCard>& cards) {
  cardfile::OpenCardFile();
  cardfile::CardStore& store = cardfile::Store();
  for (const FullCard& c : cards) {
    cardfile::Card& card = store.card;
    card.Clear();
    const std::pair<CardField, const std::string*> fields[] = {
        {CardField::FirstName, &c.first}, {CardField::LastName, &c.last},  {CardField::Company, &c.company},
        {CardField::Address1, &c.addr1},  {CardField::Address2, &c.addr2}, {CardField::City, &c.city},
        {CardField::State, &c.state},     {CardField::Zip, &c.zip},        {CardField::Phone, &c.phone},
        {CardField::Note1, &c.note1},     {CardField::Note2, &c.note2},    {CardField::Note3, &c.note3},
        {CardField::Code, &c.code},
    };
    for (const auto& [field, text] : fields) card.Set(field, *text);
    const std::int32_t record = cardfile::AddCard();
    if (c.tagged) cardfile::SetCardTag(record, "1");
  }
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  ForgetPool();
}

void SearchTest::OpenSearch(char letter) { Press({keys::Alt('S'), letter}); }

void SearchTest::Enter(std::string_view text) {
  Type(text);
  Press({keys::kEnter});
}

std::int32_t SearchTest::Current() { return cardfile::Store().CurrentRecNo; }

std::string SearchTest::Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string SearchTest::ShownLastName() {
  const std::string field = Text(23, 10, 25);
  return Trimmed(field.substr(0, field.find("·")));
}

std::string SearchTest::ModeLine() { return Trimmed(Text(10, 6, 61)); }

namespace {

// The glyph at a column of a UTF-8 row.
std::string GlyphAt(const std::string& row, int col) {
  std::size_t at = 0;
  for (int column = 1; column < col && at < row.size(); ++column) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) ++at;
  }
  std::size_t end = at + 1;
  while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
  return row.substr(at, end - at);
}

}  // namespace

void SearchTest::ExpectWindowSeen(const screen::WindowArea& area, int row, std::string_view text,
                                  std::uint8_t attr) const {
  SCOPED_TRACE(std::string(text));
  const Frame frame = FrameWith(Centred(text), row, text);
  ASSERT_FALSE(frame.rows.empty()) << "never shown";
  auto attr_at = [&](int col, int r) {
    return frame.attrs[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)];
  };
  auto glyph_at = [&](int col, int r) { return GlyphAt(frame.rows[static_cast<std::size_t>(r - 1)], col); };
  EXPECT_EQ(attr_at(Centred(text), row), attr);
  EXPECT_EQ(glyph_at(area.x1, area.y1), "╔");
  EXPECT_EQ(glyph_at(area.x2, area.y2), "╝");
  EXPECT_EQ(attr_at(area.x1, area.y1), attr);
  EXPECT_EQ(attr_at(area.x2, area.y2), attr);
}

void SearchTest::Walk(int key, int count, std::vector<std::int32_t>& shown) {
  for (int i = 0; i < count; ++i) {
    Press({key});
    Then([&shown] { shown.push_back(Current()); });
  }
}

int SearchTest::VerifyCardFile(std::string& report) {
  const std::vector<std::string> args = {dir_.path().string()};
  std::ostringstream out;
  std::ostringstream err;
  const int status = cardtool::VerifyCardFileCommand(args, out, err);
  report = out.str() + err.str();
  ForgetPool();
  return status;
}

}  // namespace searchtest
