#include "utility/rebuild.h"

#include <string>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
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

// Keys inserted between two flushes of the pool.
constexpr int kKeysPerFlush = 1000;

// Writes everything, and writes and forgets the pages of CARD.DAT and of the
// index being filled.
void FlushFilling(const std::string& index_name) {
  storage::FlushAllPages();
  storage::FlushAndDropFilePages(FileName(FileId::CardDat));
  storage::FlushAndDropFilePages(index_name);
}

}  // namespace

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
  store.CurrentRecNo = storage::FirstInList(all_cards);
  int counter = 0;

  int file_number = 0;
  for (CardIndex index : cardfile::kRebuildFillOrder) {
    ++file_number;
    const cardfile::IndexFile& file = cardfile::IndexOf(index);
    const std::string& index_name = FileName(file.file);
    if (progress) {
      const std::string text = "File " + std::to_string(file_number) + " of 14  " +
                               std::string(cardfile::BareFileName(file.file));
      progress({RebuildStep::kClearFileLine, file_number, 0, {}});
      progress({RebuildStep::kFileLine, file_number, 0, text});
    }
    for (; store.CurrentRecNo != 0; store.CurrentRecNo = storage::NextInList(all_cards)) {
      const std::int32_t record = store.CurrentRecNo;
      cardfile::ReadCard(record);  // the Card in memory: the last card read stays there
      cardfile::InsertCardKey(index, record, store.card);
      if (progress) {
        const std::string text = "Working on Rec #: " + std::to_string(record);
        progress({RebuildStep::kRecordLine, file_number, record, text});
      }
      if (++counter == kKeysPerFlush) {
        FlushFilling(index_name);
        counter = 0;
      }
    }
    if (progress) progress({RebuildStep::kClearRecordLine, file_number, 0, {}});
    FlushFilling(index_name);
    store.CurrentRecNo = storage::FirstInList(all_cards);
    counter = 0;
  }

  cardfile::BuildBrowseList();
  storage::ClearList(all_cards);
  store.CurrentRecNo = saved_record;
  step.End();
}

}  // namespace utility
