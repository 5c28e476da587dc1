// What the last sync left: for each card on both sides its UID, where it
// lives on the server, the ETag it had there and the card as both sides
// held it; for the address book its url and the server's sync token.
//
// A state is never ahead of the cards: every entry is changed only after the
// card and the server agree on it, and it reaches the disk with (or after)
// the cards it speaks of. From an older state the next sync goes on without
// doubling or losing a card (each card on both sides is paired by its UID,
// and a card changed on both sides to the same fields is no conflict), and
// with no state at all it is a first sync, which pairs by UID and deletes
// nothing.
//
// The state file (SYNC.DAT in the card directory), little-endian:
//
//   offset  size  field
//   0       8     "CDLSYNC1"
//   8       4     number of entries n
//   12      ...   the address book's url (text), the sync token (text)
//   ...           n entries, each as EncodeEntry makes it:
//                   uid (text), href (text), etag (text),
//                   the card as last synced: its packed length (2) and the
//                   packed card (25 length-prefixed fields, as in CARD.DAT)
//   end - 4 4     CRC-32 of every byte before it
// A text is its length (2 bytes) and its bytes. An entry is at most
// kMaxEntrySize bytes, so each one also fits one record of a variable-length
// data file, the form in which the card file's journal can carry it in the
// same step as the cards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cardfile/card.h"

namespace carddav {

inline constexpr std::string_view kStateFileName = "SYNC.DAT";
inline constexpr std::string_view kStateMagic = "CDLSYNC1";
inline constexpr std::size_t kMaxUidSize = 1024;
inline constexpr std::size_t kMaxHrefSize = 4096;
inline constexpr std::size_t kMaxEtagSize = 1024;
inline constexpr std::size_t kMaxEntrySize = 3 * 2 + kMaxUidSize + kMaxHrefSize + kMaxEtagSize + 2 + 1018;
static_assert(kMaxEntrySize <= 65535);

struct StateEntry {
  std::string uid;
  std::string href;  // the card's path on the server, as we send it
  std::string etag;  // "" when the server did not say
  cardfile::Card base;
};

struct SyncState {
  std::string collection;                     // the address book's url
  std::string sync_token;                     // "" when there is none
  std::map<std::string, StateEntry> entries;  // by UID
};

// True when two cards hold the same fields; the tag is the user's mark on
// this machine and does not count.
bool SameFields(const cardfile::Card& a, const cardfile::Card& b);

std::string EncodeEntry(const StateEntry& entry);
// The entry of `bytes` from `at` on, moving `at` past it; nullopt when they
// hold none.
std::optional<StateEntry> DecodeEntry(std::string_view bytes, std::size_t& at);

std::string EncodeState(const SyncState& state);
// Nullopt when the bytes are no state (damaged, cut short, another file).
std::optional<SyncState> DecodeState(std::string_view bytes);

enum class StateLoad : std::uint8_t { kLoaded, kMissing, kDamaged };

// The state in `file`; an empty one when it is missing or damaged (and
// `load` says which).
SyncState LoadState(const std::string& file, StateLoad& load);
// Replaces `file` with the state, whole or not at all (a new file synced
// and renamed over it). Throws SyncError when it cannot be written.
void SaveState(const std::string& file, const SyncState& state);
// The same for any bytes.
void ReplaceFile(const std::string& file, std::string_view bytes);
// The bytes of `file`; false (and the errno) when it cannot be opened.
bool ReadWholeFile(const std::string& file, std::string& bytes, int& error);

std::uint32_t Crc32(std::string_view bytes);

}  // namespace carddav
