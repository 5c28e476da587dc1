// The file operations a crash test needs: truncation, sync, renaming over a
// file, and the stop plan that ends the process at a chosen change as a
// crash or a power cut would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_fault.h"
#include "support/temp_dir.h"

namespace {

using platform::DosFile;

std::string Text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `work` in a child process; its exit code.
int InChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DosFile Created(const std::string& name) {
  DosFile file;
  file.Assign(name);
  file.Rewrite();
  return file;
}

class FileStops : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::DisarmStop();
    platform::ClearFileFaults();
  }
  testsupport::TempDir dir_;
};

TEST_F(FileStops, TruncateSyncReplaceAndLength) {
  const std::string a = dir_.file("a"), b = dir_.file("b");
  DosFile file = Created(a);
  ASSERT_EQ(file.Write("0123456789", 10), 0);
  EXPECT_EQ(file.Truncate(4), 0);
  EXPECT_EQ(file.Sync(), 0);
  EXPECT_EQ(Text(a), "0123");
  std::int64_t length = 0;
  EXPECT_EQ(platform::FileLength(a, &length), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(platform::FileLength(b, &length), platform::kDosFileNotFound);

  std::ofstream(b) << "old";
  EXPECT_EQ(platform::RenameFile(a, b), platform::kDosAccessDenied);  // DOS's rename never replaces
  EXPECT_EQ(platform::ReplaceFile(a, b), 0);
  EXPECT_EQ(Text(b), "0123");
  EXPECT_EQ(platform::SyncDirectory(dir_.dir()), 0);

  platform::InjectFileFault(platform::FileOp::kSync, b, 1, platform::kDosDeviceWriteFault);
  EXPECT_EQ(file.Sync(), 0);  // another name
  DosFile again;
  again.Assign(b);
  ASSERT_EQ(again.Reset(platform::OpenMode::kRead), 0);
  EXPECT_EQ(again.Sync(), platform::kDosDeviceWriteFault);
}

// Every change counts, a sync or a rename as much as a write; the process
// ends before the change it stops at, a write of it torn in half.
TEST_F(FileStops, TheProcessEndsAtTheNthChangeWithItsWriteTorn) {
  const std::string a = dir_.file("a");
  auto work = [&] {
    DosFile file = Created(a);          // change 1
    file.Write("AAAA", 4);              // 2
    file.Sync();                        // 3
    file.Write("BBBB", 4);              // 4
    platform::ReplaceFile(a, a + "2");  // 5
  };
  struct Case {
    int at;
    bool tear;
    int code;
    const char* file_a;  // nullptr: not there
  };
  const Case cases[] = {
      {1, true, platform::kStopExitCode, nullptr},
      {2, true, platform::kStopExitCode, "AA"},
      {2, false, platform::kStopExitCode, ""},
      {4, true, platform::kStopExitCode, "AAAABB"},
      {5, true, platform::kStopExitCode, "AAAABBBB"},
      {6, true, 0, nullptr},  // beyond the last change: the work ends normally
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::remove(a.c_str());
    std::remove((a + "2").c_str());
    EXPECT_EQ(InChild([&] {
                platform::StopPlan plan;
                plan.at = c.at;
                plan.tear_write = c.tear;
                platform::ArmStop(plan);
                work();
              }),
              c.code);
    std::int64_t length = 0;
    const bool there = platform::FileLength(a, &length) == 0;
    EXPECT_EQ(there, c.file_a != nullptr);
    if (c.file_a) {
      EXPECT_EQ(Text(a), c.file_a);
    }
  }
  platform::ArmStop({});  // counting only
  work();
  EXPECT_EQ(platform::FileChangeCount(), 5);
}

// A power cut: writes not synced are lost for the files the plan names,
// those synced stay, and a rename carries the unsynced ones along.
TEST_F(FileStops, APowerCutLosesTheUnsyncedWritesOfTheFilesItNames) {
  const std::string lost = dir_.file("lost"), kept = dir_.file("kept"), moved = dir_.file("moved");
  std::ofstream(lost) << "saved";
  std::ofstream(kept) << "saved";
  EXPECT_EQ(InChild([&] {
              platform::StopPlan plan;
              plan.at = 100;
              plan.lose_unsynced = [&](const std::string& name) { return name != kept; };
              platform::ArmStop(plan);
              DosFile l;
              l.Assign(lost);
              l.Reset(platform::OpenMode::kReadWrite);
              l.Write("SYNCED", 6);
              l.Sync();
              l.Seek(3);
              l.Write("-unsynced-and-longer", 20);
              DosFile k;
              k.Assign(kept);
              k.Reset(platform::OpenMode::kReadWrite);
              k.Write("KEPT", 4);
              DosFile m = Created(dir_.file("m"));
              m.Write("mmmm", 4);
              m.Sync();
              m.Write("MM", 2);
              platform::ReplaceFile(dir_.file("m"), moved);
              platform::StopNow();
            }),
            platform::kStopExitCode);
  EXPECT_EQ(Text(lost), "SYNCED");
  EXPECT_EQ(Text(kept), "KEPTd");
  EXPECT_EQ(Text(moved), "mmmm");
}

}  // namespace
