// The two-way sync of the cards here with one address book.
//
// Each card is known by its UID on both sides. Against the state of the last
// sync (sync_state.h):
//   - a card new on one side goes to the other; on a first sync a card on
//     both sides with the same UID is one card;
//   - a card changed on one side is changed on the other: a download
//     replaces the fields here (the tag stays), an upload is the server's
//     vCard with our fields put in (vcard_merge.h), sent with If-Match so
//     that a card changed there meanwhile is never overwritten blind;
//   - a card deleted on one side is deleted on the other, unless it was
//     changed on the other side since the last sync: then it comes back;
//   - a card changed on both sides is a conflict unless both now hold the
//     same fields, or the server changed only what a card here cannot hold
//     (then ours goes up into the server's new vCard): the server's version
//     takes the card, ours is kept as a new tagged card (with a new UID, and
//     sent up as a new card), and the summary names both.
// Order of work: what comes down is applied and saved first; only then do
// uploads and deletes go to the server, so everything the server is told
// rests on cards already saved here. A failure (the connection lost, an
// answer refused) stops the sync after saving what was done; the sync token
// moves on only when a sync completes. A card that changes on the server
// while we write it (412) is fetched again and decided anew.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/carddav_client.h"
#include "sync/local_cards.h"
#include "sync/sync_state.h"

namespace carddav {

enum class SyncPhase : std::uint8_t {
  kConnecting,  // `text`: the url
  kLooking,     // asking the server for its changes
  kFetching,    // cards coming down: done of total
  kSending,     // cards going up
  kDeleting,    // cards deleted on the server
};

struct SyncProgress {
  SyncPhase phase = SyncPhase::kConnecting;
  int done = 0;
  int total = 0;
  std::string text;
};

using ProgressFunction = std::function<void(const SyncProgress&)>;

struct SyncSummary {
  std::string collection;
  bool first_sync = false;
  int sent_new = 0;       // cards new here, now on the server too
  int sent_changed = 0;   // changes of ours put in on the server
  int got_new = 0;        // cards new on the server, now here too
  int got_changed = 0;    // changes from the server put in here
  int deleted_here = 0;   // deleted on the server, so here
  int deleted_there = 0;  // deleted here, so on the server
  int paired = 0;         // on both sides with the same UID (a first sync)
  struct Conflict {
    std::string server_name;  // the card as the server has it
    std::string our_name;     // our version, now a new tagged card
  };
  std::vector<Conflict> conflicts;
  std::vector<std::string> came_back;  // names of cards deleted on one side, kept for the other's change
  std::vector<std::string> notes;      // cards passed over, with the reason
};

// Syncs `local` with the address book `remote` uses, from `state`, which is
// brought up to date; `summary` tells what was done. Throws SyncError after
// saving what was done (which `summary` then tells).
void Synchronize(CardDavClient& remote, LocalCards& local, SyncState& state, const ProgressFunction& progress,
                 SyncSummary& summary);

// A card's name for messages (UTF-8): "LAST, FIRST", the company, or
// "(no name)".
std::string CardName(const cardfile::Card& card);

}  // namespace carddav
