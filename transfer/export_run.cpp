/*
 * Selects, orders and writes cards without touching the screen. One ExportLists value carries the
 * state between the steps: the tag list must be filled before the sort, which intersects it with
 * the entries of an index, and the writing then walks the result. The text of a card comes from a
 * format function and leaves through a sink, so the same loop serves comma lines and vCards.
 */
#include "transfer/export_run.h"

#include <array>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "storage/btree_index.h"
#include "storage/list_sets.h"
#include "storage/page_pool.h"
#include "transfer/export_line.h"
#include "transfer/vcard_write.h"

namespace transfer {
namespace {

using cardfile::CardIndex;

constexpr std::string_view kTagged = "1";

CardIndex OrderIndex(ExportOrder order) {
  // Entries follow the numbering of ExportOrder, which starts at 1: kZipCode is 5 and picks
  // element 4, CardIndex::ZipCode.
  constexpr std::array<CardIndex, 7> kOrderIndexes = {
      CardIndex::LName,   CardIndex::Company, CardIndex::City,   CardIndex::State,
      CardIndex::ZipCode, CardIndex::Code,    CardIndex::Notes1,
  };
  return kOrderIndexes[static_cast<std::size_t>(order) - 1];
}

}  // namespace

ExportSink SinkTo(storage::TextFile& file) {
  // Holds a reference, so the file must outlive the sink.
  return [&file](std::string_view line) { file.Write(line); };
}

void StartExport() { storage::FlushAllPages(); }

void LocateExportCards(ExportChoice choice, ExportLists& lists) {
  storage::ClearList(lists.tag_list);
  const storage::KeyCondition condition = choice == ExportChoice::kTaggedCards
                                              ? storage::KeyCondition::kKeysEqual
                                              : storage::KeyCondition::kKeysLessOrEqual;
  storage::FindKeys(IndexName(CardIndex::Tag), kTagged, condition, lists.tag_list);
}

void SortExportCards(ExportOrder order, ExportLists& lists) {
  // Both lists are emptied first so that sorting again in another order adds nothing to the
  // earlier result; the tag list is kept.
  storage::ClearList(lists.order_list);
  storage::ClearList(lists.export_list);
  storage::FindKeys(IndexName(OrderIndex(order)), std::string_view{}, storage::KeyCondition::kAllKeys,
                    lists.order_list);
  storage::IntersectLists(lists.order_list, lists.tag_list, lists.export_list);
}

ExportFormat LineFormat(ExportText text) {
  return [text](std::int32_t, const cardfile::Card& card) { return ExportLine(card, text); };
}

ExportFormat VCardFormat() {
  return [](std::int32_t record, const cardfile::Card& card) {
    return VCardOf(card, cardfile::CardUid(record));
  };
}

std::int32_t WriteExportLines(ExportLists& lists, const ExportSink& sink) {
  return WriteExportCards(lists, LineFormat(), sink);
}

std::int32_t WriteExportCards(ExportLists& lists, const ExportFormat& format, const ExportSink& sink) {
  cardfile::Card record;
  std::int32_t written = 0;
  // Record number 0 ends the list. `record` is reused for each card, so a format must not keep a
  // reference to it.
  for (std::int32_t r = storage::FirstInList(lists.export_list); r != 0;
       r = storage::NextInList(lists.export_list)) {
    cardfile::LoadCard(r, record);
    sink(format(r, record));
    ++written;
  }
  return written;
}

void ClearExportLists(ExportLists& lists) {
  storage::ClearList(lists.tag_list);
  storage::ClearList(lists.order_list);
  storage::ClearList(lists.export_list);
}

std::int32_t ExportBatch(ExportChoice choice, ExportOrder order, const ExportSink& sink) {
  ExportLists lists;
  StartExport();
  LocateExportCards(choice, lists);
  SortExportCards(order, lists);
  return storage::CountList(lists.export_list) == 0 ? 0 : WriteExportLines(lists, sink);
}

}  // namespace transfer
