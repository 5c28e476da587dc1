/*
 * Runs the browser on a scripted set of keys and compares its screens and files with what a test
 * expects. Keys gather in the last step until a check closes it; during the run the host asks for
 * more whenever it is dry, which runs the check of the finished step and then feeds the keys of
 * the next. Changed screens are recorded along the way, so a window that has closed can still be
 * checked afterwards. The program, the storage engine and the card store share global state, which
 * is reset around each test and must be dropped before reading back what reached the disk.
 */
#include "browser_fixture.h"

#include "app/program_state.h"
#include "browser/browser_run.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/browser_state.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"

namespace browsertest {

ScopedPresentingHost::ScopedPresentingHost() {
  platform::ResetVideo();
  platform::SetColourDisplay(true);
  platform::SetHost(&host_);
}

// Runs before host_ is destroyed, so the platform is not left with a pointer to a dead host.
ScopedPresentingHost::~ScopedPresentingHost() { platform::SetHost(nullptr); }

Fields FieldsOf(const cardfile::Card& card) {
  Fields fields;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<cardfile::CardField>(i);
    // Empty fields are left out, so two cards compare equal when their filled fields do.
    if (card.Length(field) > 0) fields[field] = card.Get(field);
  }
  return fields;
}

void BrowserTest::SetUp() {
  app::ResetProgramState();
  cardfile::ProgramFiles().SetProgramDir(dir_.dir());
  storage::SetSpillDirectory(dir_.dir());
}

// The directory and the host are members and are still alive here, so the reset can use both.
void BrowserTest::TearDown() { app::ResetProgramState(); }

void BrowserTest::MakeCards(const std::vector<CardSpec>& cards) {
  cardfile::OpenCardFile();
  cardfile::CardStore& store = cardfile::Store();
  for (const CardSpec& wanted : cards) {
    // The store has one shared card; a field not set below would carry over from the card before.
    store.card.Clear();
    store.card.Set(cardfile::CardField::FirstName, wanted.first);
    store.card.Set(cardfile::CardField::LastName, wanted.last);
    store.card.Set(cardfile::CardField::Phone, wanted.phone);
    store.card.Set(cardfile::CardField::BackLine1, wanted.back1);
    const std::int32_t record = cardfile::AddCard();
    // The tag needs the record number, so it is set after the card is added. Values other than "1"
    // are ignored.
    if (wanted.tag == "1") cardfile::SetCardTag(record, "1");
  }
  // Closes the files first and then drops the state in memory, so the run starts from the files as
  // a new program would.
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  cardfile::ResetCardStore();
  storage::ResetStorageEngine();
}

void BrowserTest::StartSearch(const std::vector<std::int32_t>& records) {
  cardfile::OpenCardFile();
  cardfile::BuildBrowseList();
  cardfile::CardStore& store = cardfile::Store();
  for (std::int32_t r : records) storage::AddToList(store.search_list, r);
  store.CurrentRecNo = storage::FirstInList(store.search_list);
  // Loads the card that CurrentRecNo names, so that number and card agree when the key handler
  // starts.
  cardfile::ReadCard(store.CurrentRecNo);
  screen::Browser().search_mode = true;
}

void BrowserTest::Press(std::initializer_list<int> keys) {
  // steps_ holds at least one step, so back() is valid; repeated calls add to the same step until
  // Then closes it.
  steps_.back().keys.insert(steps_.back().keys.end(), keys.begin(), keys.end());
}

void BrowserTest::Type(std::string_view text) {
  // Without the cast a byte above 0x7F could become a negative key where char is signed: 0xC4
  // would give -60 instead of 196.
  for (char c : text) steps_.back().keys.push_back(static_cast<unsigned char>(c));
}

void BrowserTest::Then(std::function<void()> check) {
  steps_.back().check = std::move(check);
  // Opens the next step at once. Keys after the last Then land in a step without a check.
  steps_.emplace_back();
}

void BrowserTest::RecordFrame() {
  std::string dump = host_->Dump();
  // Compares with the previous frame only, so a screen that returns after another one is kept
  // again.
  if (!frames_.empty() && frames_.back() == dump) return;
  frames_.push_back(std::move(dump));
  Frame frame;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    frame.rows.push_back(host_->Row(row));
    std::vector<std::uint8_t> attrs;
    for (int col = 1; col <= platform::kScreenCols; ++col) attrs.push_back(host_->Attr(col, row));
    frame.attrs.push_back(std::move(attrs));
  }
  frame_cells_.push_back(std::move(frame));
}

namespace {

// The text of a UTF-8 row from column `col` on, `length` glyphs long.
std::string Glyphs(const std::string& row, int col, std::size_t length) {
  std::size_t at = 0;
  int column = 1;
  // Skips whole glyphs, a lead byte and then its continuation bytes. In "╔ab" column 2 starts at
  // byte 3, since the corner takes three bytes. A column past the end gives an empty text.
  while (column < col && at < row.size()) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) ++at;
    ++column;
  }
  std::size_t end = at;
  for (std::size_t n = 0; n < length && end < row.size(); ++n) {
    ++end;
    while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
  }
  return row.substr(at, end - at);
}

std::size_t GlyphCount(std::string_view text) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes: "╔" has three bytes and counts as 1.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

void BrowserTest::ExpectPlaces(const std::vector<Place>& places, std::string_view what) {
  for (const Place& p : places) {
    SCOPED_TRACE(std::string(what) + " at " + std::to_string(p.col) + "," + std::to_string(p.row) + ": " +
                 p.text);
    // The length is in screen cells, so glyphs are counted; the byte size would ask for three
    // cells for "╔".
    EXPECT_EQ(Text(p.col, p.row, static_cast<int>(GlyphCount(p.text))), p.text);
    EXPECT_EQ(Attr(p.col, p.row), p.attr);
  }
}

void BrowserTest::ExpectSeen(const std::vector<Place>& places, std::string_view what) const {
  for (const Place& p : places) {
    SCOPED_TRACE(std::string(what) + " at " + std::to_string(p.col) + "," + std::to_string(p.row) + ": " +
                 p.text);
    // Each place is looked up by itself, so places of one call may be found in different frames.
    const Frame frame = FrameWith(p.col, p.row, p.text);
    // Leaves the function when the text was never seen, which also keeps the lookup below from
    // indexing an empty frame.
    ASSERT_FALSE(frame.rows.empty()) << "never shown";
    EXPECT_EQ(frame.attrs[static_cast<std::size_t>(p.row - 1)][static_cast<std::size_t>(p.col - 1)], p.attr);
  }
}

BrowserTest::Frame BrowserTest::FrameWith(int col, int row, std::string_view text) const {
  // The oldest match wins and colour plays no part, so text shown first in another colour fails
  // the caller's check.
  for (const Frame& frame : frame_cells_) {
    if (Glyphs(frame.rows[static_cast<std::size_t>(row - 1)], col, GlyphCount(text)) == text) return frame;
  }
  return {};
}

int BrowserTest::RunScript() {
  platform::SetIdleHook([this] { RecordFrame(); });
  host_->on_present = [this] { RecordFrame(); };
  for (int key : steps_[0].keys) host_->PushKey(key);
  next_step_ = 0;
  host_->OnDry([this] {
    RecordFrame();
    // With the steps used up no key is pushed, and a program still waiting for one ends the run
    // with -1.
    if (next_step_ >= steps_.size()) return;
    Step& step = steps_[next_step_++];
    if (step.check) step.check();
    // The next keys come only after the check, so it sees the screen before they act. With two
    // steps, the first dry call checks step 0 and pushes the keys of step 1; the second handles
    // step 1.
    if (next_step_ < steps_.size()) {
      for (int key : steps_[next_step_].keys) host_->PushKey(key);
    }
  });
  try {
    browser::RunBrowser();
  } catch (const platform::ProgramEnd& end) {
    return end.code;
  } catch (const platform::InputExhausted&) {
    return -1;
  }
  // Reached only if the browser returns without ending the program, which is kept apart from exit
  // codes and from -1.
  return -2;
}

void BrowserTest::NewScript() {
  app::ResetProgramState();
  cardfile::ProgramFiles().SetProgramDir(dir_.dir());
  storage::SetSpillDirectory(dir_.dir());
  host_->FlushKeys();
  // Leaves one open step, which Press, Type and Then rely on.
  steps_.assign(1, Step{});
  next_step_ = 0;
  // Both lists go together: a last dump left here could suppress the first frame of the new run.
  frames_.clear();
  frame_cells_.clear();
}

void BrowserTest::ForgetPool() {
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
}

std::vector<std::int32_t> BrowserTest::Entries(cardfile::CardIndex index, std::string_view key) {
  storage::RecordList list;
  storage::FindKeys(cardfile::IndexName(index), key, storage::KeyCondition::kKeysEqual, list);
  std::vector<std::int32_t> out;
  // Record number 0 marks the end of the list.
  for (std::int32_t r = storage::FirstInList(list); r != 0; r = storage::NextInList(list)) out.push_back(r);
  storage::ClearList(list);
  return out;
}

std::vector<std::int32_t> BrowserTest::AllRecords(cardfile::CardIndex index) {
  storage::RecordList list;
  storage::FindKeys(cardfile::IndexName(index), std::string_view(""), storage::KeyCondition::kAllKeys, list);
  std::vector<std::int32_t> out;
  for (std::int32_t r = storage::FirstInList(list); r != 0; r = storage::NextInList(list)) out.push_back(r);
  storage::ClearList(list);
  return out;
}

std::int32_t BrowserTest::CountEntries(cardfile::CardIndex index, std::int32_t record) {
  std::int32_t n = 0;
  // A record found under two keys comes up twice in the list and counts 2.
  for (std::int32_t r : AllRecords(index)) n += r == record;
  return n;
}

cardfile::Card BrowserTest::StoredCard(std::int32_t record) {
  // Emptied first, so bytes of a card read earlier cannot pass for the stored one. The read also
  // replaces the store's current card, which matters when this is called during a run.
  cardfile::Store().card_buffer.fill(0);
  cardfile::ReadCard(record);
  return cardfile::Store().card;
}

}  // namespace browsertest
