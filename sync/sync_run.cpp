#include "sync/sync_run.h"

#include "sync/sync_error.h"

namespace carddav {
namespace {

constexpr std::string_view kConnectingText = "Connecting to ";
constexpr std::string_view kLookingText = "Asking the server for its changes";
constexpr std::string_view kFetchingText = "Fetching cards: ";
constexpr std::string_view kSendingText = "Sending changes to the server: ";
constexpr std::string_view kSyncedText = "Synced with ";
constexpr std::string_view kFirstSyncText = " (the first sync)";
constexpr std::string_view kNothingText = "Nothing to do: the cards here and on the server are the same";
constexpr std::string_view kConflictText = "Conflict: ";
constexpr std::string_view kConflictDoneText =
    " was changed here and on the server: the card holds the server's version; ours is kept as a new "
    "tagged card, ";
constexpr std::string_view kCameBackText = "Kept: ";
constexpr std::string_view kCameBackDoneText = " was deleted on one side and changed on the other";
constexpr std::string_view kNoteText = "Passed over: ";
constexpr std::string_view kFailedText = "Sync failed: ";

std::string Count(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

SyncRun RunSync(const SyncSettings& settings, LocalCards& local, SyncState& state,
                const ProgressFunction& progress, const RunOptions& run_options) {
  SyncRun run;
  try {
    if (progress) progress({SyncPhase::kConnecting, 0, 0, settings.url});
    Secret password = ReadPassword(settings, run_options.off_terminal);
    HttpOptions options = OptionsOf(settings, password);
    options.answer_limit = run_options.answer_limit;
    options.stop = run_options.stop;
    HttpClient http(std::move(options));
    CardDavClient client(http, settings.url);
    client.UseCollection(client.Discover());
    Synchronize(client, local, state, progress, run.summary);
  } catch (const SyncError& error) {
    run.exit_code = kSyncFailed;
    run.error = error.what();
  }
  return run;
}

std::string ProgressText(const SyncProgress& progress) {
  const std::string counts = std::to_string(progress.done) + " of " + std::to_string(progress.total);
  switch (progress.phase) {
    case SyncPhase::kConnecting:
      return std::string(kConnectingText) + PrintableText(progress.text);
    case SyncPhase::kLooking:
      return std::string(kLookingText);
    case SyncPhase::kFetching:
      return std::string(kFetchingText) + counts;
    case SyncPhase::kSending:
    case SyncPhase::kDeleting:
      return std::string(kSendingText) + counts;
  }
  return {};
}

std::vector<std::string> SummaryLines(const SyncSummary& s) {
  std::vector<std::string> lines;
  lines.push_back(std::string(kSyncedText) + PrintableText(s.collection) +
                  (s.first_sync ? std::string(kFirstSyncText) : std::string()));
  const bool moved =
      s.sent_new + s.sent_changed + s.got_new + s.got_changed + s.deleted_here + s.deleted_there > 0;
  if (moved || !s.conflicts.empty() || s.paired > 0) {
    lines.push_back(
        "Up: " + Count(s.sent_new, "new card", "new cards") + ", " +
        Count(s.sent_changed, "change", "changes") + "; down: " + Count(s.got_new, "new card", "new cards") +
        ", " + Count(s.got_changed, "change", "changes") + "; deleted: " + std::to_string(s.deleted_here) +
        " here, " + std::to_string(s.deleted_there) + " on the server; " +
        Count(static_cast<int>(s.conflicts.size()), "conflict", "conflicts"));
    if (s.paired > 0) lines.push_back(Count(s.paired, "card was", "cards were") + " on both sides already");
  } else {
    lines.push_back(std::string(kNothingText));
  }
  for (const SyncSummary::Conflict& c : s.conflicts) {
    lines.push_back(std::string(kConflictText) + c.server_name + std::string(kConflictDoneText) + c.our_name);
  }
  for (const std::string& name : s.came_back) {
    lines.push_back(std::string(kCameBackText) + name + std::string(kCameBackDoneText));
  }
  for (const std::string& note : s.notes) lines.push_back(std::string(kNoteText) + note);
  return lines;
}

std::string FailureText(const SyncRun& run) { return std::string(kFailedText) + run.error; }

}  // namespace carddav
