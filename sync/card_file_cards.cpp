#include "sync/card_file_cards.h"

#include <array>
#include <exception>
#include <span>

#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardfile/packed_card.h"
#include "storage/file_helpers.h"
#include "storage/record_list.h"
#include "storage/var_file.h"
#include "sync/sync_error.h"

namespace carddav {
namespace {

using cardfile::Card;
using cardfile::CardField;

constexpr std::int32_t kHeadRecord = 1;

const std::string& StateFile() { return cardfile::FileName(cardfile::FileId::CardSync); }
const std::string& CardData() { return cardfile::FileName(cardfile::FileId::CardDat); }

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Record(std::int32_t number) {
  const std::int32_t length = storage::VarRecordLength(StateFile(), number);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (length > 0) {
    storage::GetVarRecord(StateFile(), number, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  }
  return bytes;
}

// The head record: the first bytes of the state file, without its entries
// and its check sum.
std::string EncodeHead(const SyncState& state) {
  SyncState head = state;
  const std::size_t count = head.entries.size();
  head.entries.clear();
  std::string bytes = EncodeState(head);
  bytes.resize(bytes.size() - 4);  // the check sum
  for (int i = 0; i < 4; ++i) bytes[kStateMagic.size() + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  return bytes;
}

// The head's url and token into `state`, and the number of entries it
// says; false when the bytes are no head.
bool DecodeHead(const std::string& bytes, SyncState& state, std::uint32_t& count) {
  if (bytes.size() < kStateMagic.size() + 4) return false;
  count = 0;
  for (int i = 0; i < 4; ++i)
    count |= std::uint32_t{static_cast<std::uint8_t>(bytes[kStateMagic.size() + i])} << (8 * i);
  // As a state file of no entries, with its check sum.
  std::string whole = bytes;
  for (int i = 0; i < 4; ++i) whole[kStateMagic.size() + i] = '\0';
  const std::uint32_t crc = Crc32(whole);
  for (int i = 0; i < 4; ++i) whole += static_cast<char>((crc >> (8 * i)) & 0xFF);
  std::optional<SyncState> head = DecodeState(whole);
  if (!head) return false;
  state.collection = std::move(head->collection);
  state.sync_token = std::move(head->sync_token);
  return true;
}

struct ReadState {
  SyncState state;
  std::map<std::string, std::int32_t> records;  // by UID
  std::string head;
  StateLoad load = StateLoad::kMissing;
};

ReadState Read() {
  ReadState read;
  if (!storage::FileExists(StateFile())) return read;
  read.load = StateLoad::kDamaged;
  if (!cardfile::LooksLikeSoundVarFile(StateFile())) return read;
  read.head = Record(kHeadRecord);
  std::uint32_t count = 0;
  if (!DecodeHead(read.head, read.state, count)) return ReadState{{}, {}, {}, StateLoad::kDamaged};
  storage::RecordList list;
  storage::ListVarRecords(StateFile(), list);
  bool sound = true;
  storage::ForEachInList(list, [&](std::int32_t number) {
    if (number == kHeadRecord || !sound) return;
    const std::string bytes = Record(number);
    std::size_t at = 0;
    std::optional<StateEntry> entry = DecodeEntry(bytes, at);
    if (!entry || at != bytes.size() || read.records.count(entry->uid) != 0) {
      sound = false;
      return;
    }
    read.records[entry->uid] = number;
    const std::string uid = entry->uid;
    read.state.entries[uid] = std::move(*entry);
  });
  storage::ClearList(list);
  if (!sound || read.state.entries.size() != count) return ReadState{{}, {}, {}, StateLoad::kDamaged};
  read.load = StateLoad::kLoaded;
  return read;
}

}  // namespace

SyncState ReadCardFileState(StateLoad& load) {
  ReadState read = Read();
  load = read.load;
  return std::move(read.state);
}

CardFileCards::CardFileCards(SyncState& state, StateLoad& load) {
  cardfile::CardStore& store = cardfile::Store();
  shown_card_ = store.card;
  shown_old_card_ = store.old_card;
  shown_record_ = store.CurrentRecNo;
  // What came before is saved on its own: the steps here hold the sync's
  // changes alone.
  storage::JournalStep before;
  before.End();
  ReadState read = Read();
  load = read.load;
  damaged_ = read.load == StateLoad::kDamaged;
  head_ = std::move(read.head);
  for (const auto& [uid, entry] : read.state.entries) written_[uid] = {read.records[uid], EncodeEntry(entry)};
  state = std::move(read.state);
  step_.emplace();
}

CardFileCards::~CardFileCards() {
  // An open step with changes is left to be rolled back (see the header);
  // one without any ends as it began (unless the program is ending through
  // an exception: then nothing more is written).
  if (step_ && !changed_ && std::uncaught_exceptions() == 0) step_->End();
  step_.reset();
  cardfile::CardStore& store = cardfile::Store();
  store.card = shown_card_;
  store.old_card = shown_old_card_;
  store.CurrentRecNo = shown_record_;
}

void CardFileCards::Changed() { changed_ = true; }

std::int32_t CardFileCards::RecordOf(const std::string& uid) const {
  const std::int32_t record = cardfile::RecordOfUid(uid);
  if (record == 0) throw SyncError("no card here has the UID " + PrintableText(uid));
  return record;
}

std::vector<LocalCard> CardFileCards::List() {
  if (cardfile::CheckCardUids() != 0) Changed();
  std::vector<LocalCard> cards;
  storage::RecordList records;
  storage::ListVarRecords(CardData(), records);
  storage::ForEachInList(records, [&](std::int32_t record) {
    LocalCard card;
    card.uid = cardfile::CardUid(record);
    cardfile::LoadCard(record, card.card);
    cards.push_back(std::move(card));
  });
  storage::ClearList(records);
  return cards;
}

bool CardFileCards::AcceptsUid(const std::string& uid) const { return cardfile::IsCardUid(uid); }

std::string CardFileCards::Add(const Card& card, const std::string& uid) {
  std::string id = uid.empty() ? cardfile::NewCardUid() : uid;
  if (!AcceptsUid(id)) throw SyncError("the UID " + PrintableText(id) + " cannot be a card's UID here");
  if (cardfile::RecordOfUid(id) != 0)
    throw SyncError("a card with the UID " + PrintableText(id) + " is here already");
  Card stored = card;
  stored.Set(CardField::Tag, card.Get(CardField::Tag) == "1" ? "1" : "0");
  std::array<std::uint8_t, cardfile::kCardBufferSize> packed;
  Changed();
  const std::int32_t record = cardfile::StorePackedCard(cardfile::PackCard(stored, packed), id);
  for (cardfile::CardIndex index : cardfile::kOpenCardFileOrder)
    cardfile::InsertCardKey(index, record, stored);
  return id;
}

void CardFileCards::Change(const std::string& uid, const Card& card) {
  const std::int32_t record = RecordOf(uid);
  cardfile::CardStore& store = cardfile::Store();
  cardfile::LoadCard(record, store.old_card);
  store.card = card;
  store.card.Set(CardField::Tag, store.old_card.Get(CardField::Tag));
  store.CurrentRecNo = record;
  Changed();
  cardfile::ChangeCard();
}

void CardFileCards::Delete(const std::string& uid) {
  const std::int32_t record = RecordOf(uid);
  cardfile::CardStore& store = cardfile::Store();
  cardfile::LoadCard(record, store.card);
  Changed();
  cardfile::DeleteCard(record);
}

void CardFileCards::Tag(const std::string& uid) {
  const std::int32_t record = RecordOf(uid);
  cardfile::CardStore& store = cardfile::Store();
  cardfile::LoadCard(record, store.card);
  if (store.card.Get(CardField::Tag) == "1") return;
  Changed();
  cardfile::SetCardTag(record, "1");
}

void CardFileCards::Save(const SyncState& state) {
  if (damaged_) {
    // Made anew; the journal keeps the damaged one until this step is saved.
    storage::CreateVarFile(StateFile());
    head_.clear();
    written_.clear();
    damaged_ = false;
  }
  const bool made = head_.empty();
  if (made && !storage::FileExists(StateFile())) storage::CreateVarFile(StateFile());
  const std::string head = EncodeHead(state);
  if (made) {
    if (storage::AddVarRecord(StateFile(), Bytes(head)) != kHeadRecord) {
      throw SyncError(StateFile() + ": the state cannot be written (its first record is taken)");
    }
    head_ = head;
  }
  for (auto it = written_.begin(); it != written_.end();) {
    if (state.entries.count(it->first) == 0) {
      storage::DeleteVarRecord(StateFile(), it->second.record);
      it = written_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [uid, entry] : state.entries) {
    std::string bytes = EncodeEntry(entry);
    auto it = written_.find(uid);
    if (it != written_.end() && it->second.bytes == bytes) continue;
    if (it == written_.end()) {
      const std::int32_t record = storage::AddVarRecord(StateFile(), Bytes(bytes));
      written_[uid] = {record, std::move(bytes)};
    } else {
      storage::PutVarRecord(StateFile(), it->second.record, Bytes(bytes));
      it->second.bytes = std::move(bytes);
    }
  }
  if (head != head_) {
    storage::PutVarRecord(StateFile(), kHeadRecord, Bytes(head));
    head_ = head;
  }
  step_->End();
  changed_ = false;
  step_.emplace();
}

}  // namespace carddav
