// The card file's lock: one writer, or any number of readers, per directory.
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "support/temp_dir.h"

namespace {

using platform::DirectoryLock;
using platform::LockKind;
using platform::LockResult;

TEST(DirectoryLocks, AWriterExcludesEveryoneReadersOnlyTheWriter) {
  struct Case {
    LockKind held, wanted;
    LockResult result;
  };
  const Case cases[] = {
      {LockKind::kExclusive, LockKind::kExclusive, LockResult::kBusy},
      {LockKind::kExclusive, LockKind::kShared, LockResult::kBusy},
      {LockKind::kShared, LockKind::kExclusive, LockResult::kBusy},
      {LockKind::kShared, LockKind::kShared, LockResult::kTaken},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    DirectoryLock first, second;
    ASSERT_EQ(first.Take(dir.dir(), c.held), LockResult::kTaken);
    EXPECT_EQ(second.Take(dir.dir(), c.wanted), c.result);
    EXPECT_EQ(second.held(), c.result == LockResult::kTaken);
  }
}

// The storage engine opens and closes the files of the card file all the
// time; none of that lets go of the lock, and neither does anything in
// another process but its own lock.
TEST(DirectoryLocks, HeldWhileFilesComeAndGoAndAcrossProcesses) {
  testsupport::TempDir dir;
  DirectoryLock writer;
  ASSERT_EQ(writer.Take(dir.dir(), LockKind::kExclusive), LockResult::kTaken);
  for (int i = 0; i < 3; ++i) {
    platform::DosFile file;
    file.Assign(dir.file("CARD.DAT"));
    file.Rewrite();
    file.Close();
  }
  const pid_t child = ::fork();
  if (child == 0) {
    DirectoryLock other;
    ::_exit(other.Take(dir.dir(), LockKind::kShared) == LockResult::kBusy ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Turned into a reader's lock it lets readers in; released, a writer.
  EXPECT_EQ(writer.Change(LockKind::kShared), LockResult::kTaken);
  DirectoryLock reader;
  EXPECT_EQ(reader.Take(dir.dir(), LockKind::kShared), LockResult::kTaken);
  reader.Release();
  writer.Release();
  EXPECT_EQ(reader.Take(dir.dir(), LockKind::kExclusive), LockResult::kTaken);
  EXPECT_EQ(DirectoryLock().Take(dir.file("missing"), LockKind::kShared), LockResult::kUnsupported);
}

}  // namespace
