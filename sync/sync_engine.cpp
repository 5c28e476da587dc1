#include "sync/sync_engine.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "sync/sync_error.h"
#include "sync/vcard_merge.h"
#include "transfer/vcard_text.h"

namespace carddav {
namespace {

using cardfile::Card;
using cardfile::CardField;

// How often a card that keeps changing on the server while we write it is
// fetched and decided again before the sync gives up on it.
constexpr int kRetriesPerCard = 3;
// Cards written to the server between two saves here.
constexpr int kSaveEvery = 500;

// What this sync knows of a card on the server.
struct Remote {
  enum Kind : std::uint8_t { kUnknown, kUnchanged, kChanged, kRemoved } kind = kUnknown;
  std::string href;
  std::string etag;
  std::string body;  // the vCard, when fetched
  bool fetched = false;
  Card card;  // of the body
};

struct Write {
  enum Kind : std::uint8_t { kNew, kChange, kDelete } kind = kNew;
  std::string uid;
  std::string href;
  std::string etag;  // If-Match; "" for If-None-Match: *
  std::string body;
  Card base;  // the card here as sent
};

class Run {
 public:
  Run(CardDavClient& remote, LocalCards& local, SyncState& state, const ProgressFunction& progress,
      SyncSummary& summary)
      : remote_(remote), local_(local), state_(state), progress_(progress), summary_(summary) {}

  void Go();
  void SaveNow() {
    local_.Save(state_);
    dirty_ = false;
  }

 private:
  void Report(SyncPhase phase, int done, int total) {
    if (progress_) progress_({phase, done, total, {}});
  }
  void Classify(const RemoteChanges& changes);
  void FetchAll();
  void Take(FetchedCard&& fetched);
  void Decide(const std::string& uid, const Remote& r);
  void Conflict(const std::string& uid, const Card& ours, const Remote& r);
  bool Same(const Card& here, const Card& there) const;

  void AddHere(const Card& card, const std::string& uid) {
    local_.Add(card, uid);
    locals_[uid] = card;
    dirty_ = true;
  }
  void ChangeHere(const std::string& uid, Card card) {
    card.Set(CardField::Tag, locals_[uid].Get(CardField::Tag));
    local_.Change(uid, card);
    locals_[uid] = card;
    dirty_ = true;
  }
  void DeleteHere(const std::string& uid) {
    local_.Delete(uid);
    locals_.erase(uid);
    dirty_ = true;
  }
  void QueueNew(const std::string& uid, const Card& card, std::string href = {});
  // Our change of the card `entry`, put into the server's vCard, to go up
  // with If-Match: `etag`.
  void QueueChange(const std::string& uid, const std::string& server_vcard, const StateEntry& entry,
                   const std::string& etag, const Card& ours);
  void Perform(Write& write, int& done, int total);
  // Fetches one card again after a 412, and decides it anew.
  void Refetch(const std::string& uid, const std::string& href);

  CardDavClient& remote_;
  LocalCards& local_;
  SyncState& state_;
  const ProgressFunction& progress_;
  SyncSummary& summary_;

  std::map<std::string, Card> locals_;
  std::map<std::string, Remote> remotes_;                       // by UID, for cards in the state
  std::vector<std::pair<std::string, std::string>> new_hrefs_;  // (href, etag) the state does not know
  std::map<std::string, std::string> uid_of_href_;
  std::set<std::string> moved_from_;       // hrefs of state cards the server no longer has
  std::map<std::string, Remote> arrived_;  // by UID: cards new on the server
  std::deque<Write> writes_;
  std::set<std::string> queued_new_;  // UIDs of the cards queued as new
  std::map<std::string, int> retries_;
  bool dirty_ = false;
};

bool Run::Same(const Card& here, const Card& there) const {
  if (SameFields(here, there)) return true;
  // Our card as the server reads it back (the mapping's capitals and the
  // like), so a card sent up before is known again when it comes down.
  std::optional<RemoteCard> read_back = ReadRemoteCard(NewVCard(here, "x"));
  return read_back && SameFields(read_back->card, there);
}

void Run::Classify(const RemoteChanges& changes) {
  for (const auto& [uid, entry] : state_.entries) uid_of_href_[entry.href] = uid;
  std::set<std::string> listed;
  for (const RemoteEntry& e : changes.changed) {
    listed.insert(e.href);
    auto known = uid_of_href_.find(e.href);
    if (known == uid_of_href_.end()) {
      new_hrefs_.emplace_back(e.href, e.etag);
      continue;
    }
    const StateEntry& entry = state_.entries[known->second];
    Remote& r = remotes_[known->second];
    r.href = e.href;
    r.etag = e.etag;
    r.kind = (!entry.etag.empty() && e.etag == entry.etag) ? Remote::kUnchanged : Remote::kChanged;
  }
  for (const std::string& href : changes.removed) {
    auto known = uid_of_href_.find(href);
    if (known == uid_of_href_.end()) continue;
    remotes_[known->second] = {Remote::kRemoved, href, {}, {}, false, {}};
    moved_from_.insert(href);
  }
  for (const auto& [uid, entry] : state_.entries) {
    Remote& r = remotes_[uid];
    if (r.kind != Remote::kUnknown) continue;
    r.href = entry.href;
    r.etag = entry.etag;
    if (changes.complete && listed.count(entry.href) == 0) {
      r.kind = Remote::kRemoved;
      moved_from_.insert(entry.href);
    } else {
      r.kind = Remote::kUnchanged;
    }
  }
}

void Run::Take(FetchedCard&& fetched) {
  auto known = uid_of_href_.find(fetched.href);
  if (known != uid_of_href_.end()) {
    Remote& r = remotes_[known->second];
    if (fetched.gone) {
      r.kind = Remote::kRemoved;
      return;
    }
    std::optional<RemoteCard> card = ReadRemoteCard(fetched.body);
    if (!card) {
      summary_.notes.push_back("the server's card " + PrintableText(fetched.href) +
                               " is no vCard: left as it is");
      r.kind = Remote::kUnknown;  // nothing is done with it
      return;
    }
    const StateEntry& entry = state_.entries[known->second];
    r.fetched = true;
    r.body = std::move(fetched.body);
    r.card = card->card;
    if (!fetched.etag.empty()) r.etag = fetched.etag;
    r.kind = (!entry.etag.empty() && r.etag == entry.etag) ? Remote::kUnchanged : Remote::kChanged;
    return;
  }
  if (fetched.gone) return;
  std::optional<RemoteCard> card = ReadRemoteCard(fetched.body);
  if (!card) {
    summary_.notes.push_back("the server's card " + PrintableText(fetched.href) +
                             " is no vCard: left as it is");
    return;
  }
  std::string uid = card->uid;
  if (uid.empty()) {
    // A card without a UID is known by its resource name.
    std::string name = fetched.href.substr(fetched.href.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vcf") == 0) name.resize(name.size() - 4);
    uid = name.empty() ? fetched.href : name;
  }
  if (uid.size() > kMaxUidSize || fetched.href.size() > kMaxHrefSize) {
    summary_.notes.push_back("the server's card " + PrintableText(fetched.href) +
                             " has a UID or name too long to keep: left as it is");
    return;
  }
  if (!local_.AcceptsUid(uid)) {
    summary_.notes.push_back("the server's card " + PrintableText(fetched.href) +
                             " has a UID no card here can hold: left as it is");
    return;
  }
  Remote r{Remote::kChanged,        fetched.href, fetched.etag.size() <= kMaxEtagSize ? fetched.etag : "",
           std::move(fetched.body), true,         card->card};
  if (auto in_state = state_.entries.find(uid); in_state != state_.entries.end()) {
    if (moved_from_.count(in_state->second.href) != 0 && remotes_[uid].kind == Remote::kRemoved) {
      remotes_[uid] = std::move(r);  // the card moved to another name on the server
      return;
    }
    summary_.notes.push_back("the server holds the card " + PrintableText(uid) + " twice (" +
                             PrintableText(in_state->second.href) + " and " + PrintableText(fetched.href) +
                             "): only the first is synced");
    return;
  }
  if (!arrived_.emplace(uid, std::move(r)).second) {
    summary_.notes.push_back("the server holds the card " + PrintableText(uid) + " twice: only " +
                             PrintableText(arrived_[uid].href) + " is synced");
  }
}

void Run::FetchAll() {
  std::vector<std::string> hrefs;
  for (const auto& [href, etag] : new_hrefs_) hrefs.push_back(href);
  for (const auto& [uid, r] : remotes_) {
    const bool changed_here = locals_.count(uid) != 0 && !SameFields(locals_[uid], state_.entries[uid].base);
    // A changed card's body is read; so is the server's vCard of a card we
    // changed, for our fields to go into.
    if (r.kind == Remote::kChanged || (r.kind == Remote::kUnchanged && changed_here)) hrefs.push_back(r.href);
  }
  const int total = static_cast<int>(hrefs.size());
  for (std::size_t at = 0; at < hrefs.size(); at += kMultigetBatch) {
    std::vector<std::string> batch(
        hrefs.begin() + static_cast<std::ptrdiff_t>(at),
        hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), at + kMultigetBatch)));
    for (FetchedCard& card : remote_.Fetch(batch)) Take(std::move(card));
    Report(SyncPhase::kFetching, static_cast<int>(std::min(hrefs.size(), at + kMultigetBatch)), total);
  }
  // A changed card whose body did not come is left for the next sync.
  for (auto& [uid, r] : remotes_) {
    if (r.kind == Remote::kChanged && !r.fetched) r.kind = Remote::kUnknown;
  }
}

void Run::QueueNew(const std::string& uid, const Card& card, std::string href) {
  Write write;
  write.kind = Write::kNew;
  write.uid = uid;
  write.href = href.empty() ? remote_.NewCardHref(uid) : std::move(href);
  write.body = NewVCard(card, uid);
  write.base = card;
  queued_new_.insert(uid);
  writes_.push_back(std::move(write));
}

void Run::QueueChange(const std::string& uid, const std::string& server_vcard, const StateEntry& entry,
                      const std::string& etag, const Card& ours) {
  writes_.push_back({Write::kChange, uid, entry.href, etag,
                     MergedVCard(server_vcard, entry.base, ours, uid, RevisionNow()), ours});
}

void Run::Conflict(const std::string& uid, const Card& ours, const Remote& r) {
  Card copy = ours;
  copy.Set(CardField::Tag, "0");
  const std::string copy_uid = local_.Add(copy, "");
  local_.Tag(copy_uid);
  copy.Set(CardField::Tag, "1");
  locals_[copy_uid] = copy;
  dirty_ = true;
  ChangeHere(uid, r.card);
  state_.entries[uid] = {uid, r.href, r.etag, r.card};
  summary_.conflicts.push_back({CardName(r.card), CardName(ours)});
  QueueNew(copy_uid, copy);
}

void Run::Decide(const std::string& uid, const Remote& r) {
  auto here = locals_.find(uid);
  auto known = state_.entries.find(uid);
  const bool have_here = here != locals_.end();
  if (known == state_.entries.end()) {
    if (r.kind == Remote::kChanged) {  // new on the server
      if (!have_here) {
        AddHere(r.card, uid);
        state_.entries[uid] = {uid, r.href, r.etag, r.card};
        ++summary_.got_new;
      } else if (Same(here->second, r.card)) {
        state_.entries[uid] = {uid, r.href, r.etag, here->second};
        ++summary_.paired;
      } else {
        Conflict(uid, Card(here->second), r);
      }
    } else if (have_here) {
      QueueNew(uid, here->second);
    }
    return;
  }
  StateEntry& entry = known->second;
  const bool changed_here = have_here && !SameFields(here->second, entry.base);
  switch (r.kind) {
    case Remote::kUnknown:
      return;  // not to be decided in this sync
    case Remote::kUnchanged:
      if (changed_here && r.fetched) {
        QueueChange(uid, r.body, entry, entry.etag, here->second);
      } else if (!have_here) {
        writes_.push_back({Write::kDelete, uid, entry.href, entry.etag, {}, {}});
      }
      return;
    case Remote::kChanged:
      if (have_here && !changed_here) {
        if (Same(here->second, r.card)) {
          // Our own card read back (an upload whose ETag the server kept to
          // itself): nothing to change here.
          entry = {uid, r.href, r.etag, here->second};
          return;
        }
        ChangeHere(uid, r.card);
        ++summary_.got_changed;
        entry = {uid, r.href, r.etag, r.card};
      } else if (changed_here) {
        if (Same(here->second, r.card)) {
          entry = {uid, r.href, r.etag, here->second};
        } else if (SameFields(r.card, entry.base)) {
          // The server changed only what a card here cannot hold.
          entry.href = r.href;
          QueueChange(uid, r.body, entry, r.etag, here->second);
        } else {
          Conflict(uid, Card(here->second), r);
        }
      } else {
        // Deleted here, changed there: it comes back.
        AddHere(r.card, uid);
        entry = {uid, r.href, r.etag, r.card};
        summary_.came_back.push_back(CardName(r.card));
      }
      return;
    case Remote::kRemoved:
      if (have_here && !changed_here) {
        DeleteHere(uid);
        state_.entries.erase(known);
        ++summary_.deleted_here;
      } else if (changed_here) {
        // Deleted there, changed here: it goes back up under its old name.
        summary_.came_back.push_back(CardName(here->second));
        const std::string href = entry.href;
        state_.entries.erase(known);
        QueueNew(uid, here->second, href);
      } else {
        state_.entries.erase(known);
      }
      return;
  }
}

void Run::Refetch(const std::string& uid, const std::string& href) {
  if (++retries_[uid] > kRetriesPerCard) {
    summary_.notes.push_back("the card " + PrintableText(uid) +
                             " kept changing on the server while it was written: left for the next sync");
    return;
  }
  std::vector<FetchedCard> fetched = remote_.Fetch({href});
  Remote r;
  r.href = href;
  r.kind = Remote::kRemoved;
  if (!fetched.empty() && !fetched.front().gone) {
    std::optional<RemoteCard> card = ReadRemoteCard(fetched.front().body);
    if (!card) {
      summary_.notes.push_back("the server's card " + PrintableText(href) + " is no vCard: left as it is");
      return;
    }
    if (!card->uid.empty() && card->uid != uid) {
      // Another card holds the name: ours goes up under a new one.
      if (locals_.count(uid) != 0 && state_.entries.count(uid) == 0) {
        QueueNew(uid, locals_[uid], remote_.NewCardHref(NewUid()));
      }
      return;
    }
    r = {Remote::kChanged, href, fetched.front().etag, std::move(fetched.front().body), true, card->card};
  }
  if (r.kind == Remote::kRemoved && state_.entries.count(uid) == 0) {
    if (locals_.count(uid) != 0) QueueNew(uid, locals_[uid], href);
    return;
  }
  Decide(uid, r);
}

void Run::Perform(Write& write, int& done, int total) {
  if (dirty_) SaveNow();  // what the server is told rests on saved cards
  if (write.kind == Write::kDelete) {
    WriteResult result = remote_.Delete(write.href, write.etag);
    if (result == WriteResult::kPreconditionFailed) {
      Refetch(write.uid, write.href);
    } else {
      state_.entries.erase(write.uid);
      ++summary_.deleted_there;
    }
    Report(SyncPhase::kDeleting, ++done, total);
    return;
  }
  std::string etag;
  WriteResult result = remote_.Put(write.href, write.body, write.etag, etag);
  if (result == WriteResult::kPreconditionFailed) {
    Refetch(write.uid, write.href);
  } else {
    state_.entries[write.uid] = {write.uid, write.href, etag.size() <= kMaxEtagSize ? etag : "", write.base};
    ++(write.kind == Write::kNew ? summary_.sent_new : summary_.sent_changed);
  }
  Report(SyncPhase::kSending, ++done, total);
}

void Run::Go() {
  Report(SyncPhase::kLooking, 0, 0);
  const RemoteChanges changes = remote_.Changes(state_.sync_token);
  for (LocalCard& card : local_.List()) {
    if (!locals_.emplace(card.uid, card.card).second) {
      summary_.notes.push_back("two cards here have the UID " + PrintableText(card.uid) +
                               ": only one is synced");
    }
  }
  Classify(changes);
  FetchAll();

  for (const auto& [uid, r] : remotes_) Decide(uid, r);
  for (const auto& [uid, r] : arrived_) Decide(uid, r);
  std::vector<std::string> only_here;
  for (const auto& [uid, card] : locals_) {
    // Conflict copies are queued already.
    if (state_.entries.count(uid) == 0 && arrived_.count(uid) == 0 && queued_new_.count(uid) == 0) {
      only_here.push_back(uid);
    }
  }
  for (const std::string& uid : only_here) Decide(uid, Remote{});
  // What came down is decided: its bodies are not needed any more (a
  // write that fails with 412 fetches its card again).
  remotes_.clear();
  arrived_.clear();
  SaveNow();

  // Uploads before deletes: a card that moved between names on the server
  // is never missing there.
  std::stable_partition(writes_.begin(), writes_.end(),
                        [](const Write& w) { return w.kind != Write::kDelete; });
  int done = 0;
  int since_save = 0;
  while (!writes_.empty()) {
    Write write = std::move(writes_.front());
    writes_.pop_front();
    const int total = done + static_cast<int>(writes_.size()) + 1;
    Perform(write, done, total);
    if (++since_save == kSaveEvery) {
      SaveNow();
      since_save = 0;
    }
  }
  state_.sync_token = changes.token;
  SaveNow();
}

}  // namespace

std::string CardName(const Card& card) {
  std::string last = card.Get(CardField::LastName);
  std::string first = card.Get(CardField::FirstName);
  std::string name;
  if (!last.empty() && !first.empty()) {
    name = last + ", " + first;
  } else if (!last.empty() || !first.empty()) {
    name = last + first;
  } else {
    name = card.Get(CardField::Company);
  }
  if (name.empty()) return "(no name)";
  return transfer::CardToUtf8(name);
}

void Synchronize(CardDavClient& remote, LocalCards& local, SyncState& state, const ProgressFunction& progress,
                 SyncSummary& summary) {
  summary = SyncSummary();
  summary.collection = remote.collection();
  if (!state.collection.empty() && state.collection != remote.collection()) {
    summary.notes.push_back("the card file was synced with " + PrintableText(state.collection) +
                            " before: this is a first sync with " + PrintableText(remote.collection()));
    state = SyncState();
  }
  summary.first_sync = state.entries.empty() && state.sync_token.empty();
  state.collection = remote.collection();
  Run run(remote, local, state, progress, summary);
  try {
    run.Go();
  } catch (const SyncError&) {
    run.SaveNow();  // what was done stays done; the token stays as it was
    throw;
  }
}

}  // namespace carddav
