// The count of sync calls: a file's sync and a directory's sync each make
// one call; a sync that a stop plan only models makes none.
#include "platform/sync_calls.h"

#include <gtest/gtest.h>

#include "platform/dos_file.h"
#include "platform/file_fault.h"
#include "support/temp_dir.h"

namespace {

TEST(SyncCalls, EachRealSyncCountsOnce) {
  testsupport::TempDir dir;
  platform::DosFile file;
  ASSERT_EQ(file.Assign(dir.file("a")), 0);
  ASSERT_EQ(file.Rewrite(), 0);
  ASSERT_EQ(file.Write("abc", 3), 0);

  const std::uint64_t before = platform::SyncCallCount();
  ASSERT_EQ(file.Sync(), 0);
  EXPECT_EQ(platform::SyncCallCount(), before + 1);
  ASSERT_EQ(platform::SyncDirectory(dir.path().string()), 0);
  EXPECT_EQ(platform::SyncCallCount(), before + 2);

  platform::ArmStop({});  // counts changes only; its syncs are modelled
  ASSERT_EQ(file.Sync(), 0);
  ASSERT_EQ(platform::SyncDirectory(dir.path().string()), 0);
  platform::DisarmStop();
  EXPECT_EQ(platform::SyncCallCount(), before + 2);
  EXPECT_EQ(file.Close(), 0);
}

}  // namespace
