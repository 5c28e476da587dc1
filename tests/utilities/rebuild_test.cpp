#include "utilities/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "cardfile/held_keys.h"
#include "storage/btree_build.h"
#include "storage/btree_index.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"
#include "support/full_width_card.h"

namespace {

using namespace cardfiletest;
using utilities::RebuildEvent;
using utilities::RebuildStep;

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
  const std::int32_t a = Add(FieldsOf(testsupport::FullWidthCard()));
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
  // The card shown stays the card shown while the rebuild goes through the others.
  int moved = 0;
  utilities::RebuildIndexes(
      [&](const utilities::RebuildEvent&) { moved += cardfile::Store().CurrentRecNo != only_name; });
  EXPECT_EQ(moved, 0);

  ExpectIndexesHold({a, only_name, imported});
  EXPECT_TRUE(Under(CardIndex::LName, "GHOST").empty());
  EXPECT_EQ(Under(CardIndex::City, ""), std::vector<std::int32_t>{imported});
  EXPECT_EQ(Under(CardIndex::Tag, "0"), (std::vector<std::int32_t>{only_name, a}));  // the newest first
  EXPECT_EQ(Under(CardIndex::Tag, ""), std::vector<std::int32_t>{imported});
  EXPECT_EQ(Elements(cardfile::Store().browse_list), (std::vector<std::int32_t>{imported, only_name, a}));
  EXPECT_EQ(cardfile::Store().CurrentRecNo, only_name);
  storage::FlushAllPages();
  EXPECT_EQ(FileText(CardData()), card_data);  // only read
  EXPECT_EQ(FileText(cardfile::FileName(FileId::NotepadDat)), note_pad);
}

TEST_F(Rebuild, ProgressNamesEachIndexInFillOrderAndEveryCard) {
  const std::vector<std::string> fill_order = {"LNAME",  "FNAME",  "COMPANY", "ADDR1", "ADDR2",
                                               "CITY",   "STATE",  "ZIPCODE", "PHONE", "NOTES1",
                                               "NOTES2", "NOTES3", "CODE",    "TAG"};
  struct Case {
    const char* what;
    int cards;    // stored before the rebuild
    int deleted;  // the number then freed, or 0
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
    utilities::RebuildIndexes([&](const RebuildEvent& e) {
      switch (e.step) {
        case RebuildStep::kClearFileLine:
          events.push_back("clear 12");
          break;
        case RebuildStep::kClearRecordLine:
          events.push_back("clear 13");
          break;
        default:
          events.emplace_back(e.text);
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

TEST_F(Rebuild, HeldKeysAndCardsReadAfreshWriteTheSameFilesWithinTheirMemoryBounds) {
  constexpr int kCards = 2300;
  for (int i = 0; i < kCards; ++i) {
    StoreUnindexed({{CardField::LastName, "NAME" + std::to_string((i * 7919) % kCards)},
                    {CardField::City, "CITY" + std::to_string(i % 37)},
                    {CardField::Note1, i % 3 ? "KEYWORD" : ""}});
  }
  storage::DeleteVarRecord(CardData(), 1200);  // a free number the indexes must skip
  storage::FlushAllPages();
  const cardfile::Card last = [] {
    cardfile::Card card;
    cardfile::LoadCard(kCards, card);
    return card;
  }();

  struct Case {
    const char* what;
    bool batching;
    std::uint16_t pool;
    bool held;  // the keys are held (CARD.DAT read once)
  };
  const Case cases[] = {
      {"keys held, CARD.DAT read once", true, 8000, true},
      {"keys held, the indexes made beside each other within a small share", true, 1400, true},
      {"keys past their share: each card read afresh for each index", true, 160, false},
      {"the plain paged path", false, 8000, false},
  };
  std::vector<std::string> first_files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::SetBatching(c.batching);
    storage::SetPoolSize(c.pool);
    storage::SetBatchLimit(std::size_t{c.pool} * 256);  // half the pool's bytes
    cardfile::Store().card.Clear();
    int most_slots = 0;
    std::size_t most_held = 0;  // bytes of the index held while it is filled
    std::string previous_index;
    bool previous_index_let_go = true;
    utilities::RebuildIndexes([&](const RebuildEvent& e) {
      most_slots = std::max<int>(most_slots, storage::PoolSlotCount());
      most_held = std::max(most_held, storage::HeldBytes() + storage::IndexBuildBytes());
      if (e.step != RebuildStep::kFileLine) return;
      // The index filled before is written and let go.
      if (!previous_index.empty() && AnyPageInPool(previous_index)) previous_index_let_go = false;
      previous_index = IndexName(cardfile::kRebuildFillOrder[e.file_number - 1]);
    });
    storage::SetBatching(true);
    EXPECT_LE(most_slots, c.pool);
    // A held index stays within its share, passed by at most one key's pages.
    EXPECT_LE(most_held, utilities::RebuildKeyShare() + 8 * 600);
    EXPECT_EQ(most_held > 0, c.batching);
    EXPECT_TRUE(previous_index_let_go);
    if (c.held) {
      EXPECT_GT(utilities::LastRebuildHeldKeyBytes(), 0u);
      EXPECT_LE(utilities::LastRebuildHeldKeyBytes(), utilities::RebuildKeyShare());
    } else {
      EXPECT_EQ(utilities::LastRebuildHeldKeyBytes(), 0u);
    }
    // The Card in memory is the last card read.
    for (int f = 0; f <= static_cast<int>(CardField::Tag); ++f) {
      const CardField field = static_cast<CardField>(f);
      EXPECT_EQ(cardfile::Store().card.Get(field), last.Get(field)) << f;
    }
    EXPECT_EQ(storage::CountList(cardfile::Store().browse_list), kCards - 1);

    std::vector<std::string> files;
    for (const std::string& name : cardfile::CardFileParts()) files.push_back(FileText(name));
    if (first_files.empty()) {
      first_files = files;
      for (CardIndex index : cardfile::kRebuildFillOrder) {
        storage::RecordList all;
        storage::FindKeys(IndexName(index), std::string_view{}, storage::KeyCondition::kAllKeys, all);
        EXPECT_EQ(storage::CountList(all), kCards - 1) << IndexName(index);
        storage::ClearList(all);
      }
    } else {
      EXPECT_TRUE(files == first_files) << "the files differ from the held keys' files";
    }
  }
}

TEST_F(Rebuild, KeysAnImportMadeGiveTheSameFilesProgressAndCardAsReadingItsCards) {
  struct Case {
    const char* what;
    int before;           // cards in CARD.DAT before the import
    int freed;            // a number freed before it, or 0
    int imported;         // cards the import stores, with their keys
    std::size_t share;    // the keys' share of memory, 0: as it is
    bool made_keys_used;  // the import's cards are not read again
  };
  const Case cases[] = {
      {"into an empty card file", 0, 0, 40, 0, true},
      {"after the cards already there", 25, 0, 40, 0, true},
      {"the first card into a free number below the others", 25, 7, 40, 0, false},
      {"keys past their share: every card read afresh for each index", 25, 0, 40, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::vector<std::string> events;
      std::vector<std::string> files;
      Fields card;
      std::size_t held_bytes = 0;
      std::size_t made_left = 0;
      std::size_t marked = 0;  // cards under "MADE" in LNAME.NDX
    };
    // `marked`: the keys handed over name every import card "MADE", to show
    // whether the rebuild took them or read the cards.
    const auto run = [&](bool hand_over, bool marked) {
      storage::ResetStorageEngine();
      cardfile::ResetCardStore();
      storage::CreateVarFile(CardData());
      if (c.share != 0) storage::SetBatchLimit(c.share);
      for (int i = 1; i <= c.before; ++i) {
        StoreUnindexed({{CardField::LastName, "OLD" + std::to_string(i % 9)}, {CardField::City, "CITY"}});
      }
      if (c.freed != 0) storage::DeleteVarRecord(CardData(), c.freed);
      cardfile::HeldKeys made;
      for (int i = 1; i <= c.imported; ++i) {
        // A card in memory may hold bytes after its characters, which its
        // record does not keep: a longer name overwritten by a shorter one.
        cardfile::Card card = MakeCard({{CardField::LastName, "NEWCOMER NUMBER " + std::to_string(i)},
                                        {CardField::Phone, std::to_string(5550000 + i)},
                                        {CardField::Tag, "0"}});
        card.Set(CardField::LastName, "NEW" + std::to_string(i % 5));
        const std::int32_t record = cardfile::StoreCardRecord(card);
        if (marked) card.Set(CardField::LastName, "MADE");
        EXPECT_TRUE(made.Add(record, card, std::size_t{1} << 30));
      }
      storage::FlushAllPages();
      cardfile::Store().card = MakeCard({{CardField::LastName, "SHOWN BEFORE"}});
      Outcome outcome;
      utilities::RebuildIndexes(
          [&](const RebuildEvent& e) {
            outcome.events.push_back(std::to_string(static_cast<int>(e.step)) + " " + std::string(e.text));
          },
          hand_over ? &made : nullptr);
      outcome.held_bytes = utilities::LastRebuildHeldKeyBytes();
      outcome.made_left = made.records().size();  // taken either way
      outcome.card = FieldsOf(cardfile::Store().card);
      for (const std::string& name : cardfile::CardFileParts()) outcome.files.push_back(FileText(name));
      outcome.marked = Under(CardIndex::LName, "MADE").size();
      return outcome;
    };
    const Outcome read = run(false, false);
    const Outcome handed = run(true, false);
    EXPECT_EQ(handed.events, read.events);
    EXPECT_TRUE(handed.files == read.files) << "the files differ from those made reading every card";
    EXPECT_EQ(handed.card, read.card);
    EXPECT_EQ(handed.held_bytes, read.held_bytes);
    EXPECT_EQ(handed.made_left, 0u);
    EXPECT_EQ(read.card.at(CardField::LastName), "NEW" + std::to_string(c.imported % 5));
    EXPECT_EQ(run(true, true).marked, c.made_keys_used ? static_cast<std::size_t>(c.imported) : 0u);
  }
}

}  // namespace
