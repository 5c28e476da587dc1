#include "cardfile/card_store.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardfile/packed_card.h"
#include "platform/system_figures.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage/fixed_file.h"
#include "storage/io_report.h"
#include "storage/list_sets.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"

namespace cardfile {
namespace {

constexpr std::string_view kTagged = "1";
constexpr std::string_view kUntagged = "0";

// Below this much free memory every change goes to the disk at once.
constexpr std::uint32_t kSmallMemory = 100000;
constexpr std::uint32_t kMemoryKeptFree = 50000;

CardStore g_store;

std::span<const std::uint8_t> KeyOf(const Card& card, CardIndex index) {
  const IndexFile& file = IndexOf(index);
  return {card.FieldBytes(file.key_field), file.key_length};
}

constexpr std::array<CardIndex, kIndexCount> kAllIndexes = kOpenCardFileOrder;

bool IsTag(CardIndex index) { return index == CardIndex::Tag; }

const std::string& CardData() { return FileName(FileId::CardDat); }

// Packs `Card` into the card buffer; the packed bytes.
std::span<const std::uint8_t> PackShownCard() { return PackCard(g_store.card, g_store.card_buffer); }

// One byte per record number up to the list's largest, 1 where the number
// occurs; nothing for a list with a number below 1 or above the engine's
// presence-map limit, or when the memory cannot be had.
std::optional<std::vector<std::uint8_t>> PresenceOf(const storage::RecordList& list) {
  const std::int32_t largest = storage::LargestInList(list);
  if (largest < 0 || static_cast<std::size_t>(largest) > storage::PresenceMapLimit()) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> map;
  try {
    map.emplace(static_cast<std::size_t>(largest), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  bool below_one = false;
  storage::ForEachInList(list, [&](std::int32_t element) {
    if (element < 1) {
      below_one = true;
    } else {
      (*map)[static_cast<std::size_t>(element) - 1] = 1;
    }
  });
  if (below_one) return std::nullopt;
  return map;
}

}  // namespace

CardStore& Store() { return g_store; }

void ResetCardStore() {
  g_store = CardStore();
  ForgetCardUids();
}

std::vector<std::string> CardFileParts() {
  std::vector<std::string> parts = {FileName(FileId::CardDat), FileName(FileId::NotepadDat)};
  for (CardIndex index : kOpenCardFileOrder) parts.push_back(IndexName(index));
  return parts;
}

std::string JournalFileName() { return ProgramFiles().ProgramDir() + std::string(kJournalBareName); }

std::vector<std::string> JournalFileParts() {
  std::vector<std::string> parts = CardFileParts();
  parts.push_back(FileName(FileId::CardUid));
  parts.push_back(FileName(FileId::CardSync));
  return parts;
}

storage::Recovery RecoverCardFile() { return storage::RecoverJournal(JournalFileName(), JournalFileParts()); }

void StartCardJournal() { storage::StartJournal(JournalFileName(), JournalFileParts()); }

std::size_t BatchShareFor(std::uint32_t block, std::int64_t available) {
  // With little memory nothing is batched.
  if (block <= kSmallMemory) return 1;
  const std::uint64_t least = (block - kMemoryKeptFree) / kBatchShareDivisor;
  const std::uint64_t machine =
      available > 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(available) / kBatchShareFraction,
                                              kBatchShareCap)
                    : 0;
  return static_cast<std::size_t>(std::max(least, machine));
}

void SetBatchShare() {
  storage::SetBatchLimit(BatchShareFor(platform::LargestFreeBlock(), platform::AvailableMemory()));
}

void OpenCardFile() {
  StartCardJournal();
  SetBatchShare();
  bool made = false;
  if (!storage::FileExists(FileName(FileId::CardDat))) {
    storage::CreateVarFile(FileName(FileId::CardDat));
    made = true;
  }
  if (!storage::FileExists(FileName(FileId::NotepadDat))) {
    storage::CreateFixedFile(FileName(FileId::NotepadDat), kNotePadRecordSize);
    made = true;
  }
  for (CardIndex index : kOpenCardFileOrder) {
    const std::string& name = IndexName(index);
    if (!storage::FileExists(name)) {
      storage::CreateIndex(name, IndexOf(index).key_length, kIndexKeyType);
      made = true;
    }
  }
  if (OpenCardUids()) made = true;
  // A first start saves its empty card file at once, so even a crash before
  // the first save leaves a card file that opens.
  if (made) storage::FlushAllPages();
}

void SetUpCardStore() {
  (void)CardFieldList();  // the field list is ready before the first card moves
  const std::uint32_t block = platform::LargestFreeBlock();
  if (block <= kSmallMemory) {
    storage::SetPoolSize(2);
    storage::SetWriteThrough(true);
  } else {
    // Taken as a 16-bit number, as the pool counts pages; the free-block
    // figure is capped so that this never wraps.
    storage::SetPoolSize(static_cast<std::uint16_t>((block - kMemoryKeptFree) / 512));
    storage::SetWriteThrough(false);
  }
  SetBatchShare();
}

void BuildBrowseList() {
  storage::ClearList(g_store.browse_list);
  storage::FindKeys(IndexName(CardIndex::LName), std::string_view{}, storage::KeyCondition::kAllKeys,
                    g_store.browse_list);
}

namespace {

// The order of LNAME.NDX as it stands now: kept, or made by one walk. False
// when the index cannot be kept so (numbers out of range or twice).
bool CurrentLastNameOrder(LastNameOrder& order) {
  const std::string& name = IndexName(CardIndex::LName);
  const std::uint64_t stamp = storage::FileContentStamp(name);
  if (order.stamp == stamp) return order.kept;
  order = LastNameOrder{};
  order.stamp = stamp;
  storage::RecordList all;
  storage::FindKeys(name, std::string_view{}, storage::KeyCondition::kAllKeys, all);
  const std::int32_t largest = std::max(storage::LargestInList(all), 0);
  // The positions by record number stay within the presence map's limit.
  if (static_cast<std::size_t>(largest) >= storage::PresenceMapLimit() / sizeof(std::int32_t)) return false;
  bool kept = true;
  try {
    order.position.assign(static_cast<std::size_t>(largest) + 1, 0);
    order.records.reserve(static_cast<std::size_t>(storage::CountList(all)));
    storage::ForEachInList(all, [&](std::int32_t record) {
      if (!kept) return;
      if (record < 1 || order.position[static_cast<std::size_t>(record)] != 0) {
        kept = false;
        return;
      }
      order.records.push_back(record);
      order.position[static_cast<std::size_t>(record)] = static_cast<std::int32_t>(order.records.size());
    });
  } catch (const std::bad_alloc&) {
    kept = false;
  }
  if (!kept) {
    order = LastNameOrder{};
    order.stamp = stamp;  // not tried again while the index stays
    return false;
  }
  order.kept = true;
  return true;
}

// SortByLastName by the kept places: a few cards are sorted by place, many
// are marked by place and read off in the index's order.
void SortByPlace(const LastNameOrder& order, const storage::RecordList& list, storage::RecordList& result) {
  const std::size_t size = order.position.size();
  const auto place = [&](std::int32_t record) {
    return record >= 1 && static_cast<std::size_t>(record) < size
               ? order.position[static_cast<std::size_t>(record)]
               : 0;
  };
  std::vector<std::int32_t> places;
  const std::size_t count = static_cast<std::size_t>(storage::CountList(list));
  if (count * 8 < order.records.size()) {
    places.reserve(count);
    storage::ForEachInList(list, [&](std::int32_t record) {
      if (const std::int32_t p = place(record)) places.push_back(p);
    });
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
  } else {
    std::vector<std::uint8_t> marked(order.records.size() + 1, 0);
    storage::ForEachInList(list,
                           [&](std::int32_t record) { marked[static_cast<std::size_t>(place(record))] = 1; });
    for (std::size_t p = 1; p < marked.size(); ++p) {
      if (marked[p] != 0) places.push_back(static_cast<std::int32_t>(p));
    }
  }
  storage::RecordList former = storage::StartEmptyList(result);
  for (const std::int32_t p : places)
    storage::AddToList(result, order.records[static_cast<std::size_t>(p) - 1]);
}

}  // namespace

void SortByLastName(const storage::RecordList& list, storage::RecordList& result) {
  if (CurrentLastNameOrder(g_store.last_name_order)) {
    SortByPlace(g_store.last_name_order, list, result);
    return;
  }
  // The intersection of every LNAME.NDX entry with the list keeps the
  // index's order; it is read off the leaves through a presence map of the
  // list instead of going through a list of all cards. A list holding a
  // number below 1, or too large a number for the map, takes the long way,
  // whose scan would tell such numbers apart.
  std::optional<std::vector<std::uint8_t>> present = PresenceOf(list);
  if (!present) {
    storage::RecordList all;
    storage::FindKeys(IndexName(CardIndex::LName), std::string_view{}, storage::KeyCondition::kAllKeys, all);
    storage::IntersectLists(all, list, result);
    return;
  }
  const std::vector<std::uint8_t>& map = *present;
  storage::FindKeysWhere(
      IndexName(CardIndex::LName), {}, storage::KeyCondition::kAllKeys,
      [&map](std::int32_t record) {
        return record >= 1 && static_cast<std::size_t>(record) <= map.size() && map[record - 1] != 0;
      },
      result);
}

void FindTagged(storage::RecordList& list) {
  storage::FindKeys(IndexName(CardIndex::Tag), kTagged, storage::KeyCondition::kKeysEqual, list);
}

void ReadCard(std::int32_t record) {
  g_store.card.Clear();
  storage::GetVarRecord(CardData(), record, g_store.card_buffer);
  UnpackCard(g_store.card_buffer, g_store.card);
}

std::int32_t AddCard() {
  Card& card = g_store.card;
  card.Set(CardField::Tag, kUntagged);
  const std::int32_t record = storage::AddVarRecord(CardData(), PackShownCard());
  GiveNewCardUid(record);
  g_store.CurrentRecNo = record;
  for (CardIndex index : kAllIndexes) InsertCardKey(index, record, card);
  BuildBrowseList();
  return record;
}

bool ChangeCard() {
  const std::int32_t record = g_store.CurrentRecNo;
  if (record == 0) return false;
  storage::RequireVarRecord(CardData(), record, "ChangeCard");
  for (CardIndex index : kAllIndexes) {
    if (!IsTag(index)) storage::DeleteKey(IndexName(index), record, KeyOf(g_store.old_card, index));
  }
  for (CardIndex index : kAllIndexes) {
    if (!IsTag(index)) storage::InsertKey(IndexName(index), record, KeyOf(g_store.card, index));
  }
  storage::PutVarRecord(CardData(), record, PackShownCard());
  KeepCardUid(record);
  return true;
}

bool DeleteCard(std::int32_t record) {
  if (record == 0) return false;
  storage::DeleteVarRecord(CardData(), record);
  DropCardUid(record);
  for (CardIndex index : kAllIndexes) {
    storage::DeleteKey(IndexName(index), record, KeyOf(g_store.card, index));
  }
  return true;
}

bool SetCardTag(std::int32_t record, std::string_view tag) {
  if (record == 0) return false;
  storage::RequireVarRecord(CardData(), record, "SetCardTag");
  Card& card = g_store.card;
  const std::string& tag_index = IndexName(CardIndex::Tag);
  storage::DeleteKey(tag_index, record, KeyOf(card, CardIndex::Tag));
  card.Set(CardField::Tag, tag);
  storage::InsertKey(tag_index, record, KeyOf(card, CardIndex::Tag));
  storage::PutVarRecord(CardData(), record, PackShownCard());
  return true;
}

void SaveToDisk() { storage::FlushAllPages(); }

storage::SaveFailure SaveCardFile() { return storage::SaveAllPages(); }

storage::SaveFailure SaveCardFileForCopy() { return storage::SaveAndEmptyJournal(); }

void LoadCard(std::int32_t record, Card& card) {
  std::array<std::uint8_t, kCardBufferSize> packed;  // only the record's bytes are read
  card.Clear();
  const std::size_t length = storage::GetVarRecord(CardData(), record, packed);
  UnpackCard(std::span<const std::uint8_t>(packed).first(length), card);
}

std::int32_t StoreCardRecord(const Card& card) {
  std::array<std::uint8_t, kCardBufferSize> packed;
  return StorePackedCard(PackCard(card, packed));
}

std::int32_t StorePackedCard(std::span<const std::uint8_t> packed, std::string_view uid) {
  const std::int32_t record = storage::AddVarRecord(CardData(), packed);
  if (uid.empty() || !SetCardUid(record, uid)) GiveNewCardUid(record);
  return record;
}

void InsertCardKey(CardIndex index, std::int32_t record, const Card& card) {
  storage::InsertKey(IndexName(index), record, KeyOf(card, index));
}

std::span<const std::uint8_t> CardKey(const Card& card, CardIndex index) { return KeyOf(card, index); }

namespace {

void ClearStoreLists() {
  for (storage::RecordList* list :
       {&g_store.browse_list, &g_store.search_list, &g_store.zoom_list, &g_store.work_a, &g_store.work_b}) {
    storage::ClearList(*list);
  }
}

}  // namespace

storage::SaveFailure TryCloseCardFile() {
  storage::SaveFailure failure = storage::CloseJournal();
  if (failure && !failure.saved) return failure;
  storage::DropFilePages(FileName(FileId::CardDat));
  ClearStoreLists();
  return failure;
}

void CloseCardFile() {
  const storage::SaveFailure failure = TryCloseCardFile();
  if (!failure) return;
  if (!failure.saved) LeaveCardFile();
  if (!failure.reported) {
    storage::ReportIoError(storage::kWriteToDiskRoutine, failure.file, storage::IoOperation::kWrite,
                           failure.code);
  }
}

void LeaveCardFile() {
  // Unprotected from here on, so the pages go unwritten.
  storage::StopJournal();
  for (const std::string& name : JournalFileParts()) storage::DropFilePages(name);
  ClearStoreLists();
}

}  // namespace cardfile
