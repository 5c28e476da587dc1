// One sync as `cardtool sync` and the program run it: the settings' password
// read, the address book found, the cards synced; with the texts of its
// progress, its summary and its failure, and its exit code.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sync/http_client.h"
#include "sync/local_cards.h"
#include "sync/sync_engine.h"
#include "sync/sync_settings.h"

namespace carddav {

inline constexpr int kSyncDone = 0;
inline constexpr int kSyncFailed = 1;  // with the reason (the server's, where it gave one)
inline constexpr int kSyncUsage = 2;

struct SyncRun {
  int exit_code = kSyncDone;
  SyncSummary summary;  // what was done, also when it failed
  std::string error;    // why it failed
};

struct RunOptions {
  std::size_t answer_limit = kDefaultAnswerLimit;
  // A password command runs away from the terminal (ReadPassword), as the
  // program's own syncs need.
  bool off_terminal = false;
  // Asked while a request waits (HttpOptions::stop): true stops the sync.
  std::function<bool()> stop;
};

// Syncs `local` by `settings` from `state` (which it brings up to date).
SyncRun RunSync(const SyncSettings& settings, LocalCards& local, SyncState& state,
                const ProgressFunction& progress, const RunOptions& options = {});

// "Fetching cards: 50 of 120".
std::string ProgressText(const SyncProgress& progress);
// The summary, a line each: what went where, each conflict with both names,
// each card that came back, each card passed over.
std::vector<std::string> SummaryLines(const SyncSummary& summary);
// "Sync failed: " and the reason.
std::string FailureText(const SyncRun& run);

}  // namespace carddav
