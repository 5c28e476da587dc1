#include "utility/rebuild.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "storage/btree_build.h"
#include "storage/btree_index.h"
#include "storage/journal.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage/var_file.h"

namespace utility {
namespace {

using cardfile::CardIndex;
using cardfile::FileId;
using cardfile::FileName;

// Every card's key in each of the fourteen indexes, taken in one pass over
// CARD.DAT. Each index keeps its keys back to back, each as a length byte
// and its bytes without the trailing zeros (the zeros come back when the key
// is handed out), so a card costs about its text and fourteen bytes.
class HeldKeys {
 public:
  // Reads every card of the list (into the Card in memory, so the last card
  // read stays there) and keeps its keys. False, holding nothing, as soon as
  // the keys would take more than `limit` bytes.
  bool Read(storage::RecordList& cards, std::size_t limit) {
    cardfile::CardStore& store = cardfile::Store();
    std::size_t used = 0;
    for (std::int32_t record = storage::FirstInList(cards); record != 0; record = storage::NextInList(cards)) {
      cardfile::ReadCard(record);
      records_.push_back(record);
      used += sizeof(std::int32_t);
      for (int i = 0; i < cardfile::kIndexCount; ++i) {
        const std::span<const std::uint8_t> key = cardfile::CardKey(store.card, static_cast<CardIndex>(i));
        std::size_t length = key.size();
        while (length > 0 && key[length - 1] == 0) --length;
        std::vector<std::uint8_t>& run = keys_[static_cast<std::size_t>(i)];
        run.push_back(static_cast<std::uint8_t>(length));
        run.insert(run.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(length));
        used += 1 + length;
      }
      if (used > limit) {
        *this = HeldKeys();
        return false;
      }
    }
    bytes_ = used;
    return true;
  }

  std::size_t bytes() const { return bytes_; }

  const std::vector<std::int32_t>& records() const { return records_; }

  // Hands out the keys of one index in card order.
  class Reader {
   public:
    Reader(const HeldKeys& keys, CardIndex index)
        : run_(keys.keys_[static_cast<std::size_t>(index)]), length_(cardfile::IndexOf(index).key_length) {}
    std::span<const std::uint8_t> Next() {
      const std::size_t length = run_[at_];
      std::memset(key_.data(), 0, length_);
      std::memcpy(key_.data(), run_.data() + at_ + 1, length);
      at_ += 1 + length;
      return {key_.data(), length_};
    }

   private:
    const std::vector<std::uint8_t>& run_;
    std::size_t length_;
    std::size_t at_ = 0;
    std::array<std::uint8_t, 256> key_{};
  };

 private:
  std::vector<std::int32_t> records_;
  std::array<std::vector<std::uint8_t>, cardfile::kIndexCount> keys_;
  std::size_t bytes_ = 0;
};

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

// Fills one index from the held keys. The index is made in memory within
// the same share as the keys (together they stay within the pool's size);
// one that would outgrow it is written as far as it got and filled on
// through the pool.
void FillFromHeldKeys(const HeldKeys& held, const cardfile::IndexFile& file, const RebuildProgress& progress,
                      int file_number) {
  cardfile::CardStore& store = cardfile::Store();
  const std::string& index_name = FileName(file.file);
  HeldKeys::Reader keys(held, file.index);
  std::size_t next = 0;
  const std::vector<std::int32_t>& records = held.records();
  {
    storage::IndexBuild build(file.key_length, cardfile::kIndexKeyType);
    while (next < records.size() && build.held_bytes() <= KeyShare()) {
      const std::int32_t record = records[next++];
      const std::span<const std::uint8_t> key = keys.Next();
      store.CurrentRecNo = record;
      ShowRecord(progress, file_number, record);
      build.Insert(record, key);
    }
    storage::WriteBuiltIndex(index_name, build);
  }
  if (next < records.size()) {
    storage::InsertKeys(index_name, [&](std::int32_t& record, std::span<const std::uint8_t>& key) {
      if (next == records.size()) return false;
      record = records[next++];
      key = keys.Next();
      store.CurrentRecNo = record;
      ShowRecord(progress, file_number, record);
      return true;
    });
  }
  if (progress) progress({RebuildStep::kClearRecordLine, file_number, 0, {}});
  FinishIndex(index_name);
}

// Fills one index reading every card afresh. The index is held in memory
// while it is filled, within the same share as the keys would take.
void FillReadingAfresh(storage::RecordList& all_cards, const cardfile::IndexFile& file,
                       const RebuildProgress& progress, int file_number) {
  cardfile::CardStore& store = cardfile::Store();
  const std::string& index_name = FileName(file.file);
  storage::FileHold hold(index_name, KeyShare());
  for (store.CurrentRecNo = storage::FirstInList(all_cards); store.CurrentRecNo != 0;
       store.CurrentRecNo = storage::NextInList(all_cards)) {
    const std::int32_t record = store.CurrentRecNo;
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

void RebuildIndexes(const RebuildProgress& progress) {
  storage::JournalStep step;
  cardfile::CardStore& store = cardfile::Store();
  const std::string& card_data = FileName(FileId::CardDat);

  storage::RecordList all_cards;
  storage::ListVarRecords(card_data, all_cards);

  for (CardIndex index : cardfile::kRebuildCreateOrder) {
    storage::CreateIndex(IndexName(index), cardfile::IndexOf(index).key_length, cardfile::kIndexKeyType);
  }
  storage::FlushAllPages();
  for (CardIndex index : cardfile::kRebuildCreateOrder) storage::DropFilePages(IndexName(index));
  storage::FlushAndDropFilePages(card_data);

  const std::int32_t saved_record = store.CurrentRecNo;

  // CARD.DAT is read once when the keys of all cards fit into their share of
  // memory; otherwise each card is read afresh for each index.
  HeldKeys held;
  bool holding = false;
  g_last_held_key_bytes = 0;
  if (storage::BatchingOn()) {
    storage::SequentialReads reads;
    holding = held.Read(all_cards, RebuildKeyShare());
    g_last_held_key_bytes = held.bytes();
    // CARD.DAT is only read: its pages make room for the indexes.
    storage::DropFilePages(card_data);
  }

  int file_number = 0;
  for (CardIndex index : cardfile::kRebuildFillOrder) {
    ++file_number;
    const cardfile::IndexFile& file = cardfile::IndexOf(index);
    ShowFile(progress, file_number, file);
    if (holding) {
      FillFromHeldKeys(held, file, progress, file_number);
    } else {
      FillReadingAfresh(all_cards, file, progress, file_number);
    }
  }
  cardfile::BuildBrowseList();
  storage::ClearList(all_cards);
  store.CurrentRecNo = saved_record;
  step.End();
}

}  // namespace utility
