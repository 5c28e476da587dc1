// The cards here as the sync sees them: each with its UID, and the few
// changes the sync makes. The card store's adapter implements it over the
// card file (its UID file and its journal); MemoryCards below keeps cards in
// memory and, when given a directory, in a file of their own.
#pragma once

#include <string>
#include <vector>

#include "cardfile/card.h"
#include "sync/sync_state.h"

namespace carddav {

struct LocalCard {
  std::string uid;
  cardfile::Card card;
};

class LocalCards {
 public:
  virtual ~LocalCards() = default;

  // Every card, each with its UID (UIDs are unique).
  virtual std::vector<LocalCard> List() = 0;
  // Stores a new card under `uid`, or under a new UID when `uid` is empty,
  // and returns its UID. The card's tag is as given.
  virtual std::string Add(const cardfile::Card& card, const std::string& uid) = 0;
  // Replaces the fields of the card `uid`; its UID stays.
  virtual void Change(const std::string& uid, const cardfile::Card& card) = 0;
  virtual void Delete(const std::string& uid) = 0;
  // Marks the card `uid` as tagged.
  virtual void Tag(const std::string& uid) = 0;
  // Makes every change since the last Save durable together with `state`:
  // in one step where it can, else the cards first and then the state, so
  // that the state is never ahead of the cards.
  virtual void Save(const SyncState& state) = 0;
  // Whether a card here can be stored under `uid` (a server's card whose
  // UID it cannot hold is passed over, never stored under another).
  virtual bool AcceptsUid(const std::string& uid) const { return !uid.empty(); }
};

// A new random UID (a version 4 UUID).
std::string NewUid();

class MemoryCards : public LocalCards {
 public:
  // In memory only.
  MemoryCards() = default;
  // Kept in `dir`: CARDS.SYN (the cards) and SYNC.DAT (the state), read
  // now; `state` receives the state read.
  MemoryCards(const std::string& dir, SyncState& state);

  std::vector<LocalCard> List() override;
  std::string Add(const cardfile::Card& card, const std::string& uid) override;
  void Change(const std::string& uid, const cardfile::Card& card) override;
  void Delete(const std::string& uid) override;
  void Tag(const std::string& uid) override;
  void Save(const SyncState& state) override;

  // The card `uid`, or null.
  const cardfile::Card* Find(const std::string& uid) const;
  std::size_t size() const { return cards_.size(); }
  // The last state saved (in memory only).
  const SyncState& saved_state() const { return saved_; }

 private:
  std::vector<LocalCard> cards_;  // in the order they came
  std::string dir_;
  SyncState saved_;
};

}  // namespace carddav
