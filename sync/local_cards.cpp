#include "sync/local_cards.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "sync/sync_error.h"

namespace carddav {
namespace {

constexpr std::string_view kCardsFileName = "CARDS.SYN";

// The cards file is a state without an address book whose entries carry the
// cards, tags and all.
std::string EncodeCards(const std::vector<LocalCard>& cards) {
  std::string out(kStateMagic);
  std::string entries;
  for (const LocalCard& card : cards) entries += EncodeEntry({card.uid, "", "", card.card});
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(static_cast<std::uint32_t>(cards.size()));
  out += std::string(4, '\0');  // no url, no token
  out += entries;
  put32(Crc32(out));
  return out;
}

}  // namespace

std::string NewUid() {
  std::array<std::uint8_t, 16> bytes{};
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  bool read_all = fd >= 0 && ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!read_all) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
    uid += kHex[bytes[i] >> 4];
    uid += kHex[bytes[i] & 15];
  }
  return uid;
}

MemoryCards::MemoryCards(const std::string& dir, SyncState& state) : dir_(dir) {
  std::string bytes;
  int error = 0;
  ReadWholeFile(dir_ + "/" + std::string(kCardsFileName), bytes, error);
  std::optional<SyncState> cards = DecodeState(bytes);
  if (cards) {
    for (auto& [uid, entry] : cards->entries) cards_.push_back({uid, entry.base});
  }
  StateLoad load;
  state = LoadState(dir_ + "/" + std::string(kStateFileName), load);
  saved_ = state;
}

std::vector<LocalCard> MemoryCards::List() { return cards_; }

std::string MemoryCards::Add(const cardfile::Card& card, const std::string& uid) {
  std::string id = uid.empty() ? NewUid() : uid;
  if (Find(id) != nullptr) throw SyncError("a card with the UID " + PrintableText(id) + " is here already");
  cards_.push_back({id, card});
  return id;
}

void MemoryCards::Change(const std::string& uid, const cardfile::Card& card) {
  for (LocalCard& c : cards_) {
    if (c.uid == uid) c.card = card;
  }
}

void MemoryCards::Delete(const std::string& uid) {
  cards_.erase(std::remove_if(cards_.begin(), cards_.end(), [&](const LocalCard& c) { return c.uid == uid; }),
               cards_.end());
}

void MemoryCards::Tag(const std::string& uid) {
  for (LocalCard& c : cards_) {
    if (c.uid == uid) c.card.Set(cardfile::CardField::Tag, "1");
  }
}

void MemoryCards::Save(const SyncState& state) {
  if (!dir_.empty()) {
    ReplaceFile(dir_ + "/" + std::string(kCardsFileName), EncodeCards(cards_));
    SaveState(dir_ + "/" + std::string(kStateFileName), state);
  }
  saved_ = state;
}

const cardfile::Card* MemoryCards::Find(const std::string& uid) const {
  for (const LocalCard& c : cards_) {
    if (c.uid == uid) return &c.card;
  }
  return nullptr;
}

}  // namespace carddav
