// The texts a sync shows: progress, summary and failure.

#include <gtest/gtest.h>

#include "sync/sync_run.h"

namespace {

TEST(SyncTexts, ProgressAndSummaryLines) {
  using carddav::SyncPhase;
  EXPECT_EQ(carddav::ProgressText({SyncPhase::kConnecting, 0, 0, "https://dav.example.org/\x1b[2J"}),
            "Connecting to https://dav.example.org/?[2J");
  EXPECT_EQ(carddav::ProgressText({SyncPhase::kLooking, 0, 0, ""}), "Asking the server for its changes");
  EXPECT_EQ(carddav::ProgressText({SyncPhase::kFetching, 50, 120, ""}), "Fetching cards: 50 of 120");
  EXPECT_EQ(carddav::ProgressText({SyncPhase::kDeleting, 3, 4, ""}), "Sending changes to the server: 3 of 4");

  carddav::SyncSummary s;
  s.collection = "https://dav.example.org/jane/book/";
  s.first_sync = true;
  s.sent_new = 1;
  s.got_new = 2;
  s.got_changed = 1;
  s.deleted_there = 1;
  s.paired = 3;
  s.conflicts.push_back({"SMITH, JOHN", "SMITH, J."});
  s.came_back.push_back("JONES, ANN");
  s.notes.push_back("the server's card /x.vcf is no vCard: left as it is");
  EXPECT_EQ(
      carddav::SummaryLines(s),
      (std::vector<std::string>{
          "Synced with https://dav.example.org/jane/book/ (the first sync)",
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): two lines too long to stand whole
          "Up: 1 new card, 0 changes; down: 2 new cards, 1 change; deleted: 0 here, 1 on the server; "
          "1 conflict",
          "3 cards were on both sides already",
          "Conflict: SMITH, JOHN was changed here and on the server: the card holds the server's version; "
          "ours is kept as a new tagged card, SMITH, J.",
          "Kept: JONES, ANN was deleted on one side and changed on the other",
          "Passed over: the server's card /x.vcf is no vCard: left as it is",
      }));

  carddav::SyncRun run;
  run.exit_code = carddav::kSyncFailed;
  run.error = "cannot connect to dav.example.org (Connection refused)";
  EXPECT_EQ(carddav::FailureText(run), "Sync failed: cannot connect to dav.example.org (Connection refused)");
}

}  // namespace
