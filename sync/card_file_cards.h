// The card file as the sync sees it: the cards of CARD.DAT with their UIDs
// (cardfile/card_uids.h), changed through the card store so that the
// fourteen indexes and CARDUID.DAT stay in step, and the sync state kept in
// the card file's own CARDSYNC.DAT, which the journal protects with them.
//
// Every Save ends one journal step (storage::JournalStep) in which the
// cards changed since the last Save and the state that speaks of them reach
// the disk together: a crash, a kill or a power cut at any moment leaves the
// cards and the state of one Save, never the cards of one and the state of
// another. Changes made after the last Save are never saved by anything
// else while the object lives (its step stays open), so an end through the
// I/O error report leaves them for the next start to roll back.
//
// CARDSYNC.DAT is a variable-length data file (storage/var_file.h):
//
//   record 1   the head: "CDLSYNC1", the number of entries (4 bytes), the
//              address book's url (text), the sync token (text), as the
//              first bytes of the state file of sync_state.h
//   record 2.. one entry each (EncodeEntry), in no particular order
//
// A missing file is an empty state (a first sync); so is a damaged one
// (its structure, an entry that does not decode, a count that does not
// match), which the next Save makes anew. Only what changed is written: an
// entry's record when the entry changed, the head when the url, the token
// or the count did.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "sync/local_cards.h"
#include "sync/sync_state.h"

namespace carddav {

class CardFileCards : public LocalCards {
 public:
  // Reads the state into `state` (`load` says whether it was there and
  // sound) and opens the first step, after a save point of what came
  // before. REQUIRES: the card file is open (cardfile::OpenCardFile) with
  // its lock held, and no journal step is open.
  CardFileCards(SyncState& state, StateLoad& load);
  ~CardFileCards() override;
  CardFileCards(const CardFileCards&) = delete;
  CardFileCards& operator=(const CardFileCards&) = delete;

  // Every card of CARD.DAT with its UID; the UIDs are first brought in
  // step with the cards (cardfile::CheckCardUids).
  std::vector<LocalCard> List() override;
  // A card under the UID given, or a new one ("urn:uuid:..."); the tag is
  // "1" when the card's is, else "0". Throws SyncError for a UID a card
  // cannot hold (AcceptsUid) or that another card holds.
  std::string Add(const cardfile::Card& card, const std::string& uid) override;
  // The card's fields as given; its UID and its tag stay. Throws SyncError
  // when no card holds `uid`.
  void Change(const std::string& uid, const cardfile::Card& card) override;
  void Delete(const std::string& uid) override;
  void Tag(const std::string& uid) override;
  void Save(const SyncState& state) override;
  bool AcceptsUid(const std::string& uid) const override;

 private:
  std::int32_t RecordOf(const std::string& uid) const;
  void Changed();

  std::optional<storage::JournalStep> step_;
  bool changed_ = false;
  bool damaged_ = false;  // the file is made anew at the next Save
  std::string head_;      // the head record as written
  struct Written {
    std::int32_t record = 0;
    std::string bytes;  // EncodeEntry's
  };
  std::map<std::string, Written> written_;  // by UID
  // What the card store shows, put back when the object goes.
  cardfile::Card shown_card_;
  cardfile::Card shown_old_card_;
  std::int32_t shown_record_ = 0;
};

// The state in CARDSYNC.DAT as CardFileCards reads it (for tests and
// cardtool). REQUIRES: the card file is open.
SyncState ReadCardFileState(StateLoad& load);

}  // namespace carddav
