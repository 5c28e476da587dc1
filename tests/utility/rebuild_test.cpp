#include "utility/rebuild.h"

#include <gtest/gtest.h>

#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"

namespace {

using namespace cardfiletest;
using utility::RebuildEvent;
using utility::RebuildStep;

class Rebuild : public CardFileTest {
 protected:
  // Stores a card in CARD.DAT without any key, as the import does.
  static std::int32_t StoreUnindexed(const Fields& fields) {
    return cardfile::StoreCardRecord(MakeCard(fields));
  }

  static bool AnyPageInPool(const std::string& name) {
    for (std::int64_t page = 0; page <= storage::FilePageBound(name); ++page) {
      if (storage::PageInPool(name, static_cast<std::int32_t>(page))) return true;
    }
    return false;
  }
  static int PagesInPool(const std::string& name) {
    int count = 0;
    for (std::int64_t page = 0; page <= storage::FilePageBound(name); ++page) {
      count += storage::PageInPool(name, static_cast<std::int32_t>(page)) ? 1 : 0;
    }
    return count;
  }
};

TEST_F(Rebuild, EveryCardGetsOneKeyInEveryIndexAndFreeNumbersNone) {
  Fields full;
  for (int f = 0; f < static_cast<int>(CardField::Tag); ++f) {
    const CardField field = static_cast<CardField>(f);
    full[field] = std::string(cardfile::FieldCapacity(field), static_cast<char>('A' + f));
  }
  const std::int32_t a = Add(full);
  const std::int32_t gone = Add({{CardField::LastName, "GONE"}});
  const std::int32_t only_name = Add({{CardField::LastName, "SMITH"}, {CardField::City, "SALEM"}});
  const std::int32_t imported = StoreUnindexed({});  // every field empty, not indexed yet
  cardfile::ReadCard(gone);
  cardfile::DeleteCard(gone);
  // Stale and missing entries that the rebuild must not keep.
  storage::InsertKey(IndexName(CardIndex::LName), gone, "GHOST");
  storage::DeleteKey(IndexName(CardIndex::City), only_name, "SALEM");
  storage::InsertKey(IndexName(CardIndex::Company), only_name, "WRONG");
  storage::FlushAllPages();
  const std::string card_data = FileText(CardData());
  const std::string note_pad = FileText(cardfile::FileName(FileId::NotepadDat));

  cardfile::Store().CurrentRecNo = only_name;
  utility::RebuildIndexes();

  ExpectIndexesHold({a, only_name, imported});
  EXPECT_TRUE(Under(CardIndex::LName, "GHOST").empty());
  EXPECT_EQ(Under(CardIndex::City, ""), std::vector<std::int32_t>{imported});
  EXPECT_EQ(Under(CardIndex::Tag, "0"), (std::vector<std::int32_t>{only_name, a}));  // the newest first
  EXPECT_EQ(Under(CardIndex::Tag, ""), std::vector<std::int32_t>{imported});
  EXPECT_EQ(Elements(cardfile::Store().browse_list), (std::vector<std::int32_t>{imported, a, only_name}));
  EXPECT_EQ(cardfile::Store().CurrentRecNo, only_name);
  storage::FlushAllPages();
  EXPECT_EQ(FileText(CardData()), card_data);  // only read
  EXPECT_EQ(FileText(cardfile::FileName(FileId::NotepadDat)), note_pad);
}

TEST_F(Rebuild, ProgressNamesEachIndexInFillOrderAndEveryCard) {
  const std::vector<std::string> fill_order = {"LNAME", "FNAME",  "COMPANY", "ADDR1",  "ADDR2",
                                               "CITY",  "STATE",  "ZIPCODE", "PHONE",  "NOTES1",
                                               "NOTES2", "NOTES3", "CODE",    "TAG"};
  struct Case {
    const char* what;
    int cards;          // stored before the rebuild
    int deleted;        // the number then freed, or 0
    std::vector<std::int32_t> listed;
  };
  const Case cases[] = {
      {"an empty card file", 0, 0, {}},
      {"a free number between two cards", 3, 2, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::CreateVarFile(CardData());
    for (int i = 1; i <= c.cards; ++i) StoreUnindexed({{CardField::LastName, "CARD" + std::to_string(i)}});
    if (c.deleted) storage::DeleteVarRecord(CardData(), c.deleted);

    std::vector<std::string> events;
    utility::RebuildIndexes([&](const RebuildEvent& e) {
      switch (e.step) {
        case RebuildStep::kClearFileLine: events.push_back("clear 12"); break;
        case RebuildStep::kClearRecordLine: events.push_back("clear 13"); break;
        default: events.emplace_back(e.text);
      }
    });
    std::vector<std::string> want;
    for (std::size_t n = 1; n <= fill_order.size(); ++n) {
      want.push_back("clear 12");
      want.push_back("File " + std::to_string(n) + " of 14  " + fill_order[n - 1] + ".NDX");
      for (std::int32_t r : c.listed) want.push_back("Working on Rec #: " + std::to_string(r));
      want.push_back("clear 13");
    }
    EXPECT_EQ(events, want);
    EXPECT_EQ(storage::CountList(cardfile::Store().browse_list), static_cast<std::int32_t>(c.listed.size()));
    ExpectIndexesHold(c.listed);
  }
}

TEST_F(Rebuild, ThePoolIsWrittenEvery1000KeysAndAfterEachIndex) {
  constexpr int kCards = 2300;
  for (int i = 0; i < kCards; ++i) {
    StoreUnindexed({{CardField::LastName, "NAME" + std::to_string((i * 7919) % kCards)},
           {CardField::City, "CITY" + std::to_string(i % 37)},
           {CardField::Note1, i % 3 ? "KEYWORD" : ""}});
  }
  storage::FlushAllPages();

  struct Seen {
    RebuildStep step;
    int file;
    int position;  // 1.. within the index, for record lines
    std::uint64_t writes;
    int slots;              // pages in the pool
    bool card_page_1;       // CARD.DAT's first data page in the pool
    int index_pages;        // pages of the index being filled in the pool
    bool card_file_pages;   // any page of CARD.DAT or of an index in the pool
  };
  std::vector<Seen> seen;
  int position = 0;
  utility::RebuildIndexes([&](const RebuildEvent& e) {
    position = e.step == RebuildStep::kRecordLine ? position + 1 : 0;
    Seen s{e.step, e.file_number, position, storage::PoolDiskWrites(), storage::PoolSlotCount(), false, 0, false};
    const std::string& index = IndexName(cardfile::kRebuildFillOrder[e.file_number - 1]);
    if (position == 1000 || position == 1001) {
      s.card_page_1 = storage::PageInPool(CardData(), 1);
      s.index_pages = PagesInPool(index);
    }
    if (e.step == RebuildStep::kFileLine) {
      s.card_file_pages = AnyPageInPool(CardData());
      for (CardIndex i : cardfile::kRebuildFillOrder) s.card_file_pages = s.card_file_pages || AnyPageInPool(IndexName(i));
    }
    seen.push_back(s);
  });

  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    const Seen& now = seen[i];
    const Seen& next = seen[i + 1];
    if (now.step == RebuildStep::kRecordLine && next.step == RebuildStep::kRecordLine) {
      // The pool is large enough to keep every page, so it only shrinks when
      // the 1000th key since the last flush went in: then it is written and
      // the pages of CARD.DAT and the index are let go.
      const bool flushed = now.position % 1000 == 0;
      EXPECT_EQ(next.slots < now.slots, flushed) << "index " << now.file << " card " << now.position;
      if (flushed) {
        EXPECT_GT(next.writes, now.writes) << "index " << now.file << " card " << now.position;
      }
    }
    if (now.step == RebuildStep::kClearRecordLine) {
      EXPECT_LT(next.slots, now.slots) << "after index " << now.file;
      EXPECT_GT(next.writes, now.writes) << "after index " << now.file;
    }
    if (now.step == RebuildStep::kFileLine) {
      // Each index starts with neither CARD.DAT nor any index in the pool.
      EXPECT_FALSE(now.card_file_pages) << "index " << now.file;
    }
    if (now.position == 1000) {
      // The flush forgets the pages of CARD.DAT and of the index being filled.
      EXPECT_TRUE(now.card_page_1);
      EXPECT_FALSE(next.card_page_1);
      EXPECT_GT(now.index_pages, next.index_pages) << "index " << now.file;
    }
  }
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.position == 1000; }), 14);
  EXPECT_EQ(storage::CountList(cardfile::Store().browse_list), kCards);
}

}  // namespace
