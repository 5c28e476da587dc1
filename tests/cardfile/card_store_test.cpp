#include "cardfile/card_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/report_output.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"
#include "support/full_width_card.h"

namespace {

using namespace cardfiletest;
using cardfile::Store;

// The card file's own fixture, closing the card file after each test.
class CardStoreTest : public CardFileTest {
 protected:
  void TearDown() override {
    cardfile::CloseCardFile();
    CardFileTest::TearDown();
  }
};

TEST_F(CardStoreTest, AFirstStartCreatesSixteenEmptyFilesAndTheUidsBesideThem) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename() != cardfile::kJournalBareName) ++files;  // there while the file is open
  }
  EXPECT_EQ(files, 17);  // CARD.DAT, NOTEPAD.DAT, fourteen indexes and CARDUID.DAT
  for (FileId id : {FileId::CardDat, FileId::NotepadDat, FileId::LnameNdx, FileId::TagNdx, FileId::CardUid}) {
    EXPECT_TRUE(std::filesystem::exists(cardfile::FileName(id))) << cardfile::FileName(id);
  }
  EXPECT_FALSE(std::filesystem::exists(cardfile::FileName(FileId::CardBak)));
  cardfile::BuildBrowseList();
  EXPECT_EQ(storage::CountList(Store().browse_list), 0);
}

TEST_F(CardStoreTest, OpenLeavesExistingFilesAndRecreatesAMissingIndexEmpty) {
  const std::int32_t r = Add({{CardField::LastName, "SMITH"}});
  cardfile::SaveToDisk();
  storage::ResetStorageEngine();
  std::filesystem::remove(cardfile::FileName(FileId::CityNdx));
  cardfile::OpenCardFile();
  EXPECT_EQ(storage::LastVarRecordNumber(cardfile::FileName(FileId::CardDat)), r);
  EXPECT_EQ(Under(CardIndex::LName, "SMITH"), std::vector<std::int32_t>{r});
  EXPECT_TRUE(AllEntries(CardIndex::City).empty());
}

TEST_F(CardStoreTest, AddedCardsAreIndexedEverywhereAndBrowsedInLastNameOrder) {
  const std::int32_t jones = Add({{CardField::LastName, "JONES"}, {CardField::City, "SPRINGFIELD"}});
  const std::int32_t adams = Add({{CardField::LastName, "ADAMS"}, {CardField::FirstName, "JOHN"}});
  const std::int32_t empty = Add({});
  const std::int32_t jones2 = Add({{CardField::LastName, "JONES"}, {CardField::Phone, "5551234567"}});

  EXPECT_EQ(Store().CurrentRecNo, jones2);
  // Empty last name first; equal last names together, the newest first.
  EXPECT_EQ(Elements(Store().browse_list), (std::vector<std::int32_t>{empty, adams, jones2, jones}));
  ExpectIndexesHold({jones, adams, empty, jones2});
  EXPECT_EQ(Under(CardIndex::Tag, "0").size(), 4u);
  EXPECT_EQ(Under(CardIndex::Phone, "5551234567"), std::vector<std::int32_t>{jones2});
}

TEST_F(CardStoreTest, StoredCardsArePackedAndReadBack) {
  const std::int32_t empty = Add({});
  Store().card = testsupport::FullWidthCard();
  const std::int32_t full = cardfile::AddCard();

  const std::string& data = cardfile::FileName(FileId::CardDat);
  // 25 length bytes, and the tag "0" that every new card gets.
  EXPECT_EQ(storage::VarRecordLength(data, empty), 26);
  EXPECT_EQ(storage::VarRecordLength(data, full), 1018);
  cardfile::ReadCard(full);
  EXPECT_EQ(Store().card.Get(CardField::Tag), "0");  // AddCard untags
  Fields want = FieldsOf(testsupport::FullWidthCard());
  want[CardField::Tag] = "0";
  EXPECT_EQ(FieldsOf(Store().card), want);
}

TEST_F(CardStoreTest, ReadingAMissingCardGivesThePreviousBufferContents) {
  const std::int32_t r = Add({{CardField::LastName, "KEPT"}});
  cardfile::ReadCard(r);
  cardfile::ReadCard(r + 5);
  EXPECT_EQ(Store().card.Get(CardField::LastName), "KEPT");
}

// The import, the export, the rebuild and cardtool work on cards of their
// own; the card on screen and CurrentRecNo stay as they were.
TEST_F(CardStoreTest, ACardOfTheCallersOwnLeavesTheCardOnScreenAlone) {
  const std::int32_t shown = Add({{CardField::LastName, "SHOWN"}});
  cardfile::ReadCard(shown);
  const cardfile::Card on_screen = Store().card;

  const cardfile::Card mine = MakeCard({{CardField::LastName, "MINE"}, {CardField::City, "ROME"}});
  const std::int32_t r = cardfile::StoreCardRecord(mine);
  EXPECT_EQ(r, shown + 1);
  EXPECT_TRUE(Under(CardIndex::LName, "MINE").empty());  // stored without keys
  cardfile::InsertCardKey(CardIndex::City, r, mine);
  EXPECT_EQ(Under(CardIndex::City, "ROME"), std::vector<std::int32_t>{r});
  EXPECT_TRUE(Under(CardIndex::LName, "MINE").empty());

  cardfile::Card back = MakeCard({{CardField::Note1, "LEFT OVER"}});
  cardfile::LoadCard(r, back);
  EXPECT_EQ(back.bytes, mine.bytes);
  cardfile::LoadCard(r + 7, back);  // no such record: an empty card, unlike ReadCard
  EXPECT_EQ(back.bytes, cardfile::Card().bytes);

  EXPECT_EQ(Store().card.bytes, on_screen.bytes);
  EXPECT_EQ(Store().CurrentRecNo, shown);
}

TEST_F(CardStoreTest, DeletedCardLeavesEveryIndexAndItsNumberIsReused) {
  const std::int32_t a = Add({{CardField::LastName, "A"}});
  const std::int32_t b = Add({{CardField::LastName, "B"}, {CardField::City, "X"}});
  const std::int32_t c = Add({{CardField::LastName, "C"}});
  cardfile::ReadCard(b);
  EXPECT_TRUE(cardfile::DeleteCard(b));
  ExpectIndexesHold({a, c});
  EXPECT_TRUE(Under(CardIndex::City, "X").empty());

  EXPECT_EQ(Add({{CardField::LastName, "D"}}), b);
  ExpectIndexesHold({a, b, c});
}

TEST_F(CardStoreTest, ChangeMovesTheKeysOfEditedFieldsAndLeavesTheTag) {
  const std::int32_t other = Add({{CardField::LastName, "OTHER"}, {CardField::City, "BOSTON"}});
  const std::int32_t r = Add({{CardField::LastName, "EDITED"}, {CardField::City, "BOSTON"}});
  cardfile::ReadCard(r);
  ASSERT_TRUE(cardfile::SetCardTag(r, "1"));

  Store().CurrentRecNo = r;
  cardfile::ReadCard(r);
  Store().old_card = Store().card;
  Store().card.Set(CardField::City, "SALEM");
  EXPECT_TRUE(cardfile::ChangeCard());

  EXPECT_EQ(Under(CardIndex::City, "BOSTON"), std::vector<std::int32_t>{other});
  EXPECT_EQ(Under(CardIndex::City, "SALEM"), std::vector<std::int32_t>{r});
  EXPECT_EQ(Under(CardIndex::Tag, "1"), std::vector<std::int32_t>{r});
  ExpectIndexesHold({other, r});
  cardfile::ReadCard(r);
  EXPECT_EQ(Store().card.Get(CardField::City), "SALEM");
  EXPECT_EQ(Store().card.Get(CardField::Tag), "1");
}

TEST_F(CardStoreTest, TaggingTwiceKeepsOneEntryAndFindTaggedListsTaggedCards) {
  const std::int32_t a = Add({{CardField::LastName, "A"}});
  const std::int32_t b = Add({{CardField::LastName, "B"}});
  cardfile::ReadCard(b);
  cardfile::SetCardTag(b, "1");
  cardfile::SetCardTag(b, "1");
  EXPECT_EQ(Under(CardIndex::Tag, "1"), std::vector<std::int32_t>{b});
  EXPECT_EQ(Under(CardIndex::Tag, "0"), std::vector<std::int32_t>{a});

  storage::RecordList tagged;
  cardfile::FindTagged(tagged);
  EXPECT_EQ(Elements(tagged), std::vector<std::int32_t>{b});

  cardfile::ReadCard(b);
  cardfile::SetCardTag(b, "0");
  EXPECT_TRUE(Under(CardIndex::Tag, "1").empty());
  ExpectIndexesHold({a, b});
}

TEST_F(CardStoreTest, RecordNumberZeroIsRefusedAndTouchesNoOtherCard) {
  // Two cards share every key, so a removal "of every entry of the key"
  // would show at once.
  const std::int32_t a = Add({{CardField::LastName, "SAME"}});
  const std::int32_t b = Add({{CardField::LastName, "SAME"}});
  cardfile::ReadCard(a);
  Store().old_card = Store().card;
  Store().CurrentRecNo = 0;

  EXPECT_FALSE(cardfile::ChangeCard());
  EXPECT_FALSE(cardfile::DeleteCard(0));
  EXPECT_FALSE(cardfile::SetCardTag(0, "1"));
  ExpectIndexesHold({a, b});
  EXPECT_EQ(storage::LastVarRecordNumber(cardfile::FileName(FileId::CardDat)), b);
}

// A damaged index can name a card that CARD.DAT does not hold (here card 5
// of 3): tagging or editing it is reported before any file changes, instead
// of making card 5 with 4 missing.
TEST_F(CardStoreTest, ACardThatIsNotInTheDataFileIsReportedNotMade) {
  for (const char* name : {"ONE", "TWO", "THREE"}) Add({{CardField::LastName, name}});
  storage::InsertKey(IndexName(CardIndex::LName), 5, "GHOST");  // the damage
  cardfile::SaveToDisk();
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    files[entry.path().string()] = FileText(entry.path().string());
  }
  cardfile::BuildBrowseList();
  cardfile::ReadCard(5);  // leaves the last card read
  Store().old_card = Store().card;

  struct Case {
    const char* routine;
    std::function<void()> action;
  };
  const Case cases[] = {
      {"SetCardTag", [] { cardfile::SetCardTag(5, "1"); }},
      {"ChangeCard",
       [] {
         Store().CurrentRecNo = 5;
         Store().card.Set(CardField::City, "SALEM");
         cardfile::ChangeCard();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    report_.clear();
    try {
      c.action();
      ADD_FAILURE() << "no report";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(
        report_,
        (std::vector<std::string>{
            "Catestrophic I/O error --->> 211", "Operation being performed was a READ operation",
            "Error Occurred when attempting to access " + CardData(),
            std::string("Error Occurred in the ") + c.routine + " routine", "Press any key to continue"}));
    cardfile::SaveToDisk();
    for (const auto& [name, text] : files) EXPECT_EQ(FileText(name), text) << name;
  }
}

TEST_F(CardStoreTest, SortByLastNamePutsAnyListInBrowseOrder) {
  const std::int32_t c = Add({{CardField::LastName, "CARTER"}, {CardField::FirstName, "A"}});
  const std::int32_t a = Add({{CardField::LastName, "ABLE"}, {CardField::FirstName, "C"}});
  const std::int32_t b = Add({{CardField::LastName, "BAKER"}, {CardField::FirstName, "B"}});
  const std::int32_t d = Add({{CardField::LastName, "ABLE"}, {CardField::FirstName, "D"}});
  Add({{CardField::LastName, "ADAMS"}, {CardField::FirstName, "E"}});  // not in the list
  storage::RecordList some;
  for (std::int32_t r : {c, b, a, d}) storage::AddToList(some, r);
  // Browse order, the two ABLEs as LNAME.NDX holds them.
  cardfile::BuildBrowseList();
  std::vector<std::int32_t> expected;
  for (std::int32_t r : Elements(Store().browse_list)) {
    if (r == a || r == b || r == c || r == d) expected.push_back(r);
  }
  ASSERT_EQ(expected.size(), 4u);
  ASSERT_EQ(expected[2], b);
  // With a presence map of the list and, when the map would be too large,
  // through the intersection with all cards.
  for (std::size_t limit : {std::size_t{1} << 20, std::size_t{0}}) {
    SCOPED_TRACE(limit);
    storage::SetPresenceMapLimit(limit);
    Store().last_name_order = {};  // the kept order is made under this limit
    storage::RecordList sorted;
    cardfile::SortByLastName(some, sorted);
    EXPECT_EQ(Elements(sorted), expected);
  }
}

TEST_F(CardStoreTest, SortByLastNameFollowsEveryChangeOfTheIndex) {
  // The first sort keeps every card's place in LNAME.NDX; each change of the
  // index must be seen by the next sort, of a few cards and of many.
  std::vector<std::int32_t> cards;
  for (const char* name :
       {"MILLER", "ABLE", "ZORN", "MILLER", "KING", "BAKER", "MILLER", "YOUNG", "CARTER"}) {
    cards.push_back(Add({{CardField::LastName, name}}));
  }
  const auto expect_browse_order = [&](const char* after) {
    SCOPED_TRACE(after);
    cardfile::BuildBrowseList();
    const std::vector<std::int32_t> browse = Elements(Store().browse_list);
    storage::RecordList all;
    storage::RecordList one;
    for (std::int32_t r : cards) storage::AddToList(all, r);
    storage::AddToList(one, cards[1]);
    storage::AddToList(all, cards[1]);  // twice in the list, once in the answer
    storage::RecordList sorted;
    cardfile::SortByLastName(all, sorted);
    std::vector<std::int32_t> want;
    for (std::int32_t r : browse) {
      if (std::find(cards.begin(), cards.end(), r) != cards.end()) want.push_back(r);
    }
    EXPECT_EQ(Elements(sorted), want);
    cardfile::SortByLastName(one, sorted);
    EXPECT_EQ(Elements(sorted), std::vector<std::int32_t>{cards[1]});
  };
  expect_browse_order("the first sort");
  expect_browse_order("the kept order");
  cards.push_back(Add({{CardField::LastName, "AARON"}}));
  expect_browse_order("a card added");
  cardfile::ReadCard(cards[1]);
  Store().CurrentRecNo = cards[1];
  Store().old_card = Store().card;
  Store().card.Set(CardField::LastName, "ZZYZX");
  ASSERT_TRUE(cardfile::ChangeCard());
  expect_browse_order("a last name changed");
  cardfile::ReadCard(cards[3]);
  ASSERT_TRUE(cardfile::DeleteCard(cards[3]));
  cards.erase(cards.begin() + 3);
  expect_browse_order("a card deleted");
  cardfile::SaveToDisk();
  storage::DeleteKey(IndexName(CardIndex::LName), cards[0], "MILLER");
  expect_browse_order("a key deleted");
  storage::DropFilePages(IndexName(CardIndex::LName));  // the change lost unwritten
  expect_browse_order("changed pages dropped");

  // An index that holds a card twice keeps no order: the walk gives both.
  storage::InsertKey(IndexName(CardIndex::LName), cards[2], "AAA");
  storage::RecordList list;
  storage::AddToList(list, cards[2]);
  storage::RecordList sorted;
  cardfile::SortByLastName(list, sorted);
  EXPECT_EQ(Elements(sorted), (std::vector<std::int32_t>{cards[2], cards[2]}));
  EXPECT_FALSE(Store().last_name_order.kept);
}

TEST_F(CardStoreTest, CloseWritesEveryChangedPage) {
  const std::int32_t r = Add({{CardField::LastName, "DURABLE"}});
  cardfile::CloseCardFile();
  storage::ResetStorageEngine();  // forgets whatever the pool still held
  cardfile::OpenCardFile();
  cardfile::BuildBrowseList();
  EXPECT_EQ(Elements(Store().browse_list), std::vector<std::int32_t>{r});
  cardfile::ReadCard(r);
  EXPECT_EQ(Store().card.Get(CardField::LastName), "DURABLE");
}

}  // namespace

namespace {

// The batch share follows the memory the machine has, within its cap, and
// never falls below what the pool's old figure gave.
TEST(BatchShare, AFractionOfTheAvailableMemoryWithinItsCapAndFloor) {
  constexpr std::uint32_t kCapBlock = 50000u + 65535u * 512u;
  constexpr std::size_t kFloor = (kCapBlock - 50000u) / 2;
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  struct Case {
    std::uint32_t block;
    std::int64_t available;
    std::size_t share;
  };
  const Case cases[] = {
      {100000, 100000, 1},                                         // little memory: nothing batched
      {kCapBlock, -1, kFloor},                                     // the available memory not known
      {kCapBlock, 40 * 1024 * 1024, kFloor},                       // a quarter of it is below the floor
      {kCapBlock, kGiB, static_cast<std::size_t>(kGiB / 4)},       // a quarter of it
      {kCapBlock, 20 * kGiB, static_cast<std::size_t>(2 * kGiB)},  // capped
      {200000, 200000, 75000},                                     // a small machine's pool figure
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cardfile::BatchShareFor(c.block, c.available), c.share) << c.block << " " << c.available;
  }
}

}  // namespace
