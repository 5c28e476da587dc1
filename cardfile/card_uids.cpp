#include "cardfile/card_uids.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cardfile/file_names.h"
#include "platform/cp437.h"
#include "storage/file_helpers.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage/var_file.h"

namespace cardfile {
namespace {

constexpr std::size_t kPage = 512;

const std::string& UidFile() { return FileName(FileId::CardUid); }
const std::string& CardData() { return FileName(FileId::CardDat); }

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the store keeps in memory: the random numbers, and the card of every
// UID while the file stays as it was when they were read.
struct UidState {
  std::optional<std::mt19937_64> random;
  bool batching = false;
  std::vector<std::pair<std::int32_t, std::string>> waiting;  // of the batch, in order
  std::unordered_map<std::int32_t, std::size_t> waiting_at;   // record -> index in `waiting`
  std::uint64_t stamp = 0;  // the file's content stamp the map was made at; 0: none
  std::unordered_map<std::string, std::int32_t> records;
};

UidState& State() {
  static UidState state;
  return state;
}

std::mt19937_64& Random() {
  UidState& s = State();
  if (!s.random) {
    std::random_device device;
    s.random.emplace((std::uint64_t{device()} << 32) ^ device());
  }
  return *s.random;
}

std::string ReadUid(std::int32_t record) {
  std::array<std::uint8_t, kMaxUidLength> buffer;
  if (storage::VarRecordLength(UidFile(), record) > static_cast<std::int32_t>(buffer.size())) return {};
  const std::size_t length = storage::GetVarRecord(UidFile(), record, buffer);
  std::string uid(reinterpret_cast<const char*>(buffer.data()), length);
  return IsCardUid(uid) ? uid : std::string();
}

// The map of every UID to its card, read again when the file changed behind
// the store.
std::unordered_map<std::string, std::int32_t>& Records() {
  UidState& s = State();
  const std::uint64_t stamp = storage::FileContentStamp(UidFile());
  if (s.stamp == stamp) return s.records;
  s.records.clear();
  storage::RecordList list;
  storage::ListVarRecords(UidFile(), list);
  storage::ForEachInList(list, [&](std::int32_t record) {
    if (std::string uid = ReadUid(record); !uid.empty()) s.records.emplace(std::move(uid), record);
  });
  s.stamp = stamp;
  return s.records;
}

// After a change of ours the map stays good: it takes the file's new stamp.
void MapIsCurrent() {
  UidState& s = State();
  if (s.stamp != 0) s.stamp = storage::FileContentStamp(UidFile());
}

void MapForget(std::int32_t record, const std::string& uid) {
  UidState& s = State();
  if (s.stamp == 0 || uid.empty()) return;
  const auto it = s.records.find(uid);
  if (it != s.records.end() && it->second == record) s.records.erase(it);
}

void MapAdd(std::int32_t record, const std::string& uid) {
  UidState& s = State();
  if (s.stamp != 0) s.records.emplace(uid, record);
}

bool CardExists(std::int32_t record) { return storage::VarRecordLength(CardData(), record) > 0; }

// Writes `uid` as record `record` of the file. Only AddVarRecord makes a
// new number, the lowest one free: numbers below `record` that it hands out
// first get a new UID when their card has none, and are dropped again when
// there is no such card.
void PutUid(std::int32_t record, const std::string& uid) {
  if (storage::VarRecordLength(UidFile(), record) > 0) {
    MapForget(record, CardUid(record));
    storage::PutVarRecord(UidFile(), record, Bytes(uid));
    MapAdd(record, uid);
    return;
  }
  std::vector<std::int32_t> stand_ins;
  for (;;) {
    const std::int32_t added = storage::AddVarRecord(UidFile(), Bytes(uid));
    if (added == record) break;
    if (CardExists(added)) {
      const std::string own = NewCardUid();
      storage::PutVarRecord(UidFile(), added, Bytes(own));
      MapAdd(added, own);
    } else {
      stand_ins.push_back(added);
    }
  }
  for (std::int32_t stand_in : stand_ins) storage::DeleteVarRecord(UidFile(), stand_in);
  MapAdd(record, uid);
}

// ---- The structure of the file ------------------------------------------------

std::optional<std::array<std::uint8_t, kPage>> ReadPage(std::ifstream& in, std::int64_t page) {
  std::array<std::uint8_t, kPage> bytes;
  in.seekg(page * static_cast<std::int64_t>(kPage));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), kPage)) return std::nullopt;
  return bytes;
}

// storage::DecodePlace, here where a million of them are decoded in a row.
storage::Place PlaceAt(const std::uint8_t* bytes) {
  const auto u32 = [bytes](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  };
  const std::size_t byte = storage::kPlaceByteOffset;
  return storage::Place{static_cast<std::int32_t>(u32(storage::kPlacePageOffset)),
                        static_cast<std::uint16_t>(bytes[byte] | bytes[byte + 1] << 8),
                        static_cast<std::int32_t>(u32(storage::kPlaceLengthOffset))};
}

// True when the file's parameter record, directory and free-space table are
// what the engine can work with, so that no use of it ends in the I/O error
// report; the UIDs themselves are checked as they are read.
bool LooksSound(const std::string& name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::int64_t size = in.tellg();
  if (size < 3 * static_cast<std::int64_t>(kPage) || size % kPage != 0) return false;
  const std::int64_t pages = size / static_cast<std::int64_t>(kPage);
  const std::optional<std::array<std::uint8_t, kPage>> head = ReadPage(in, 0);
  if (!head) return false;
  const storage::VarFileParams p =
      storage::DecodeVarParams(std::span<const std::uint8_t>(head->data(), storage::kVarParamsSize));
  if (p.kind != storage::kVarFileKind || p.directory_first < 1 || p.free_first <= p.directory_first ||
      p.free_count < 0 || p.highest < 0 || p.hint < 1) {
    return false;
  }
  const std::int64_t last_table_page =
      std::int64_t{p.free_first} +
      std::max<std::int64_t>(std::int64_t{p.free_count} - 1, 0) / storage::kPlacesPerPage;
  if (last_table_page >= pages) return false;
  if ((std::int64_t{p.free_first} - p.directory_first) * storage::kPlacesPerPage < p.highest) return false;
  const std::int64_t data_end = (std::int64_t{p.directory_first} - 1) * static_cast<std::int64_t>(kPage);
  const auto fits = [data_end](const storage::Place& place) {
    return place.page >= 1 && place.byte >= 1 && place.byte <= kPage && place.length >= 1 &&
           place.length <= storage::kMaxVarRecord &&
           storage::LinearPosition(place) + place.length - 1 <= data_end;
  };
  // Entries 1..count of the table that starts at `first`; `empty_allowed`:
  // a directory entry of length 0 is a number not in use. The table's pages
  // are read in runs of kRunPages: every start makes this check, and a
  // million cards have a directory of some 20,000 pages.
  constexpr std::int64_t kRunPages = 2048;
  std::vector<std::uint8_t> run;
  const auto table_fits = [&](std::int32_t first, std::int32_t count, bool empty_allowed) {
    const std::int64_t table_pages =
        (std::int64_t{count} + storage::kPlacesPerPage - 1) / storage::kPlacesPerPage;
    std::int32_t n = 1;
    for (std::int64_t done = 0; done < table_pages;) {
      const std::int64_t pages_now = std::min(kRunPages, table_pages - done);
      run.resize(static_cast<std::size_t>(pages_now) * kPage);
      in.seekg((first + done) * static_cast<std::int64_t>(kPage));
      if (!in.read(reinterpret_cast<char*>(run.data()), static_cast<std::streamsize>(run.size())))
        return false;
      for (std::int64_t page = 0; page < pages_now; ++page) {
        const std::uint8_t* bytes = run.data() + page * static_cast<std::int64_t>(kPage);
        for (int slot = 0; slot < storage::kPlacesPerPage && n <= count; ++slot, ++n) {
          const storage::Place place = PlaceAt(bytes + slot * storage::kPlaceSize);
          if (!(empty_allowed && place.length == 0) && !fits(place)) return false;
        }
      }
      done += pages_now;
    }
    return true;
  };
  return table_fits(p.directory_first, p.highest, true) && table_fits(p.free_first, p.free_count, false);
}

// Card `record` gets `uid`: at once, or at the end of the batch.
void Give(std::int32_t record, std::string uid) {
  UidState& s = State();
  if (!s.batching) {
    PutUid(record, uid);
    MapIsCurrent();
    return;
  }
  MapAdd(record, uid);
  if (const auto it = s.waiting_at.find(record); it != s.waiting_at.end()) {
    s.waiting[it->second].second = std::move(uid);
  } else {
    s.waiting_at[record] = s.waiting.size();
    s.waiting.emplace_back(record, std::move(uid));
  }
}

// A new UID for every card of CARD.DAT, in a file just made.
void FillUids() {
  storage::RecordList cards;
  storage::ListVarRecords(CardData(), cards);
  storage::ForEachInList(cards, [](std::int32_t record) { PutUid(record, NewCardUid()); });
}

}  // namespace

std::string CardUid(std::int32_t record) {
  const UidState& s = State();
  if (const auto it = s.waiting_at.find(record); it != s.waiting_at.end())
    return s.waiting[it->second].second;
  if (record < 1 || storage::VarRecordLength(UidFile(), record) == 0) return {};
  return ReadUid(record);
}

std::int32_t RecordOfUid(std::string_view uid) {
  const std::unordered_map<std::string, std::int32_t>& records = Records();
  const auto it = records.find(std::string(uid));
  return it == records.end() ? 0 : it->second;
}

std::string NewCardUid() {
  std::mt19937_64& random = Random();
  std::array<std::uint8_t, 16> bytes;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t word = random();
    for (std::size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the variant of RFC 4122
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid = "urn:uuid:";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
    uid += kHex[bytes[i] >> 4];
    uid += kHex[bytes[i] & 0x0F];
  }
  return uid;
}

bool IsCardUid(std::string_view uid) {
  if (uid.empty() || uid.size() > kMaxUidLength) return false;
  for (std::size_t i = 0; i < uid.size();) {
    const auto byte = static_cast<std::uint8_t>(uid[i]);
    if (byte < 32 || byte == 127) return false;
    char32_t c = 0;
    const std::size_t length = platform::DecodeUtf8At(uid, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool SetCardUid(std::int32_t record, std::string_view uid) {
  if (record < 1 || !IsCardUid(uid)) return false;
  const std::int32_t holder = RecordOfUid(uid);
  if (holder == record) return true;
  if (holder != 0) return false;
  Give(record, std::string(uid));
  return true;
}

void GiveNewCardUid(std::int32_t record) {
  if (record >= 1) Give(record, NewCardUid());
}

void KeepCardUid(std::int32_t record) {
  if (record >= 1 && CardUid(record).empty()) GiveNewCardUid(record);
}

void DropCardUid(std::int32_t record) {
  if (record < 1 || storage::VarRecordLength(UidFile(), record) == 0) return;
  MapForget(record, CardUid(record));
  storage::DeleteVarRecord(UidFile(), record);
  MapIsCurrent();
}

bool LooksLikeSoundVarFile(const std::string& name) { return LooksSound(name); }

bool OpenCardUids() {
  const std::string& name = UidFile();
  if (storage::FileExists(name) && LooksSound(name)) return false;
  storage::CreateVarFile(name);  // a damaged one is replaced (the journal keeps it until the save)
  ForgetCardUids();
  FillUids();
  MapIsCurrent();
  return true;
}

std::int32_t CheckCardUids() {
  std::int32_t changed = 0;
  storage::RecordList cards, uids;
  storage::ListVarRecords(CardData(), cards);
  storage::ListVarRecords(UidFile(), uids);
  std::vector<std::int32_t> orphans;
  storage::ForEachInList(uids, [&](std::int32_t record) {
    if (!CardExists(record)) orphans.push_back(record);
  });
  for (std::int32_t record : orphans) {
    DropCardUid(record);
    ++changed;
  }
  std::unordered_set<std::string> seen;
  storage::ForEachInList(cards, [&](std::int32_t record) {
    const std::string uid = CardUid(record);
    if (!uid.empty() && seen.insert(uid).second) return;
    std::string fresh = NewCardUid();
    seen.insert(fresh);
    if (!uid.empty()) MapForget(record, uid);
    PutUid(record, fresh);
    ++changed;
  });
  MapIsCurrent();
  return changed;
}

bool CardUidsInStep() {
  if (!storage::FileExists(UidFile()) || !LooksSound(UidFile())) return false;
  storage::RecordList cards, uids;
  storage::ListVarRecords(CardData(), cards);
  storage::ListVarRecords(UidFile(), uids);
  if (storage::CountList(cards) != storage::CountList(uids)) return false;
  // Both lists ascend: the same numbers, each with a UID of its own.
  std::unordered_set<std::string> seen;
  bool in_step = true;
  storage::ListWalk walk(uids);
  std::int32_t uid_record = walk.First();
  storage::ForEachInList(cards, [&](std::int32_t record) {
    if (!in_step) return;
    const std::string uid = uid_record == record ? CardUid(record) : std::string();
    in_step = !uid.empty() && seen.insert(uid).second;
    uid_record = walk.Next();
  });
  return in_step;
}

UidBatch::UidBatch() { State().batching = true; }

UidBatch::~UidBatch() {
  UidState& s = State();
  if (!s.batching) return;
  // Unwinding: what waits goes with the cards the roll-back takes, and what
  // the store kept of the file is no longer known to hold.
  s.batching = false;
  s.waiting.clear();
  s.waiting_at.clear();
  ForgetCardUids();
}

void UidBatch::End() {
  UidState& s = State();
  if (!s.batching) return;
  s.batching = false;
  std::vector<std::pair<std::int32_t, std::string>> waiting = std::move(s.waiting);
  s.waiting.clear();
  s.waiting_at.clear();
  if (waiting.empty()) return;
  storage::FileHold hold(UidFile(), storage::BatchLimit());
  for (const auto& [record, uid] : waiting) {
    PutUid(record, uid);
    hold.KeepWithin();
  }
  hold.End();
  MapIsCurrent();
}

void SeedCardUids(std::uint64_t seed) { State().random.emplace(seed); }

void ForgetCardUids() {
  UidState& s = State();
  s.stamp = 0;
  s.records.clear();
}

}  // namespace cardfile
