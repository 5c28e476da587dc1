#include "utilities/rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "cardfile/held_keys.h"
#include "platform/system_figures.h"
#include "storage/btree_build.h"
#include "storage/btree_index.h"
#include "storage/journal.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage/var_file.h"
#include "utilities/index_builds.h"

namespace utilities {
namespace {

using cardfile::CardIndex;
using cardfile::FileId;
using cardfile::FileName;

using cardfile::HeldKeys;

// Holds the keys of every card of the list, reading the cards into the Card
// in memory (so the last card read stays there). The keys the import made
// (`made`, taken) stand for the cards at the end of the list when they name
// exactly those: of these only the last card is read, so that it is the Card
// in memory as after reading them all. False, holding nothing, as soon as
// the keys would take more than `limit` bytes.
bool HoldKeys(storage::RecordList& cards, std::size_t limit, HeldKeys* made, HeldKeys& held) {
  cardfile::CardStore& store = cardfile::Store();
  const std::size_t count = static_cast<std::size_t>(storage::CountList(cards));
  const std::size_t from_made =
      made != nullptr && made->records().size() <= count ? made->records().size() : 0;
  const std::size_t read = count - from_made;
  std::size_t i = 0;
  for (std::int32_t record = storage::FirstInList(cards); record != 0;
       record = storage::NextInList(cards), ++i) {
    if (i < read || made == nullptr) {
      cardfile::ReadCard(record);
      if (!held.Add(record, store.card, limit)) return false;
    } else if (record != made->records()[i - read]) {
      // Not the cards the import stored: every card is read.
      held.Clear();
      made->Clear();
      return HoldKeys(cards, limit, nullptr, held);
    }
  }
  if (from_made == 0) return true;
  cardfile::ReadCard(made->records().back());
  return held.Append(std::move(*made), limit);
}

void ShowFile(const RebuildProgress& progress, int file_number, const cardfile::IndexFile& file) {
  if (!progress) return;
  const std::string text =
      "File " + std::to_string(file_number) + " of 14  " + std::string(cardfile::BareFileName(file.file));
  progress({RebuildStep::kClearFileLine, file_number, 0, {}});
  progress({RebuildStep::kFileLine, file_number, 0, text});
}

void ShowRecord(const RebuildProgress& progress, int file_number, std::int32_t record) {
  if (!progress) return;
  const std::string text = "Working on Rec #: " + std::to_string(record);
  progress({RebuildStep::kRecordLine, file_number, record, text});
}

// A filled index is written and its pages let go, so the pool holds the
// pages of one index at a time.
void FinishIndex(const std::string& index_name) {
  storage::FlushFilePages(index_name);
  storage::DropFilePages(index_name);
}

std::size_t KeyShare() { return storage::BatchLimit(); }

// Shows the records of the pairs a build entered, as if each was entered
// after its line.
void ShowEntered(const HeldKeys& held, std::size_t entered, const RebuildProgress& progress,
                 int file_number) {
  for (std::size_t i = 0; i < entered; ++i) ShowRecord(progress, file_number, held.records()[i]);
}

// Fills one index on from the held keys' pair `next` through the pool, then
// writes it and lets it go.
void FillOnThroughPool(const HeldKeys& held, const cardfile::IndexFile& file, std::size_t next,
                       const RebuildProgress& progress, int file_number) {
  const std::string& index_name = FileName(file.file);
  const std::vector<std::int32_t>& records = held.records();
  HeldKeys::Reader keys(held, file.index);
  keys.Skip(next);
  if (next < records.size()) {
    storage::InsertKeys(index_name, [&](std::int32_t& record, std::span<const std::uint8_t>& key) {
      if (next == records.size()) return false;
      record = records[next++];
      key = keys.Next();
      ShowRecord(progress, file_number, record);
      return true;
    });
  }
  if (progress) progress({RebuildStep::kClearRecordLine, file_number, 0, {}});
  FinishIndex(index_name);
}

// Enters the held keys of one index into the build, as far as `may_grow`
// lets it grow; returns how many it entered.
std::size_t FillBuild(const HeldKeys& held, CardIndex index, storage::IndexBuild& build,
                      const std::function<bool(std::size_t bytes)>& may_grow) {
  HeldKeys::Reader keys(held, index);
  const std::vector<std::int32_t>& records = held.records();
  std::size_t next = 0;
  for (; next < records.size() && may_grow(build.BytesAfterNextInsert()); ++next) {
    build.Insert(records[next], keys.Next());
  }
  return next;
}

// Fills one index from the held keys. The index is made in memory within
// the same share as the keys (together they stay within the pool's size);
// one that would outgrow it is written as far as it got and filled on
// through the pool.
void FillFromHeldKeys(const HeldKeys& held, const cardfile::IndexFile& file, const RebuildProgress& progress,
                      int file_number) {
  std::size_t entered = 0;
  {
    storage::IndexBuild build(file.key_length, cardfile::kIndexKeyType);
    entered = FillBuild(held, file.index, build, [](std::size_t bytes) { return bytes <= KeyShare(); });
    ShowEntered(held, entered, progress, file_number);
    storage::WriteBuiltIndex(FileName(file.file), build);
  }
  FillOnThroughPool(held, file, entered, progress, file_number);
}

// Threads that make indexes beside the one being written.
int BuildThreads() {
  const unsigned cores = platform::UsableCores();
  return cores <= 1 ? 0 : static_cast<int>(std::min(cores, 4u));
}

// All fourteen indexes from the held keys, made on worker threads (within
// the keys' share together) and written one after another in fill order.
void FillAllFromHeldKeys(const HeldKeys& held, const RebuildProgress& progress) {
  const int threads = BuildThreads();
  if (threads == 0) {
    int file_number = 0;
    for (CardIndex index : cardfile::kRebuildFillOrder) {
      const cardfile::IndexFile& file = cardfile::IndexOf(index);
      ShowFile(progress, ++file_number, file);
      FillFromHeldKeys(held, file, progress, file_number);
    }
    return;
  }
  const auto file_of = [](int t) -> const cardfile::IndexFile& {
    return cardfile::IndexOf(cardfile::kRebuildFillOrder[static_cast<std::size_t>(t)]);
  };
  IndexBuilds builds(
      cardfile::kIndexCount, KeyShare(), threads,
      [&](int t) {
        return std::make_unique<storage::IndexBuild>(file_of(t).key_length, cardfile::kIndexKeyType);
      },
      [&](int t, storage::IndexBuild& build, const std::function<bool(std::size_t)>& may_grow) {
        return FillBuild(held, file_of(t).index, build, may_grow);
      });
  for (int t = 0; t < cardfile::kIndexCount; ++t) {
    const cardfile::IndexFile& file = file_of(t);
    const int file_number = t + 1;
    ShowFile(progress, file_number, file);
    IndexBuilds::Built built = builds.Take(t);
    if (!built.build) {
      // It could not be made beside the others: made here alone.
      builds.Release(t);
      FillFromHeldKeys(held, file, progress, file_number);
      continue;
    }
    ShowEntered(held, built.entered, progress, file_number);
    storage::WriteBuiltIndex(FileName(file.file), *built.build);
    built.build.reset();
    builds.Release(t);
    FillOnThroughPool(held, file, built.entered, progress, file_number);
  }
}

// Fills one index reading every card afresh. The index is held in memory
// while it is filled, within the same share as the keys would take.
void FillReadingAfresh(storage::RecordList& all_cards, const cardfile::IndexFile& file,
                       const RebuildProgress& progress, int file_number) {
  cardfile::CardStore& store = cardfile::Store();
  const std::string& index_name = FileName(file.file);
  storage::FileHold hold(index_name, KeyShare());
  for (std::int32_t record = storage::FirstInList(all_cards); record != 0;
       record = storage::NextInList(all_cards)) {
    cardfile::ReadCard(record);  // the Card in memory: the last card read stays there
    cardfile::InsertCardKey(file.index, record, store.card);
    ShowRecord(progress, file_number, record);
    hold.KeepWithin();
  }
  if (progress) progress({RebuildStep::kClearRecordLine, file_number, 0, {}});
  FinishIndex(index_name);
  hold.End();
}

}  // namespace

std::size_t RebuildKeyShare() { return KeyShare(); }

namespace {
std::size_t g_last_held_key_bytes = 0;
}  // namespace

std::size_t LastRebuildHeldKeyBytes() { return g_last_held_key_bytes; }

void RebuildIndexes(const RebuildProgress& progress, cardfile::HeldKeys* made_keys) {
  storage::JournalStep step;
  const std::string& card_data = FileName(FileId::CardDat);

  storage::RecordList all_cards;
  storage::ListVarRecords(card_data, all_cards);

  for (CardIndex index : cardfile::kRebuildCreateOrder) {
    storage::CreateIndex(IndexName(index), cardfile::IndexOf(index).key_length, cardfile::kIndexKeyType);
  }
  storage::FlushAllPages();
  for (CardIndex index : cardfile::kRebuildCreateOrder) storage::DropFilePages(IndexName(index));
  storage::FlushAndDropFilePages(card_data);

  // CARD.DAT is read once when the keys of all cards fit into their share of
  // memory; otherwise each card is read afresh for each index.
  HeldKeys held;
  bool holding = false;
  g_last_held_key_bytes = 0;
  if (storage::BatchingOn()) {
    storage::SequentialReads reads;
    holding = HoldKeys(all_cards, RebuildKeyShare(), made_keys, held);
    if (made_keys != nullptr) made_keys->Clear();
    g_last_held_key_bytes = held.bytes();
    // CARD.DAT is only read: its pages make room for the indexes.
    storage::DropFilePages(card_data);
  }

  if (holding) {
    FillAllFromHeldKeys(held, progress);
  } else {
    int file_number = 0;
    for (CardIndex index : cardfile::kRebuildFillOrder) {
      const cardfile::IndexFile& file = cardfile::IndexOf(index);
      ShowFile(progress, ++file_number, file);
      FillReadingAfresh(all_cards, file, progress, file_number);
    }
  }
  cardfile::BuildBrowseList();
  storage::ClearList(all_cards);
  step.End();
}

}  // namespace utilities
