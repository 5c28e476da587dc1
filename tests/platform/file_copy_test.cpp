#include "platform/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_fault.h"
#include "support/temp_dir.h"

namespace {

using platform::CopyStatus;
using platform::FileOp;

class FileCopy : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFileFaults(); }

  std::string Make(const std::string& name, const std::string& bytes) {
    std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Bytes that differ from block to block, so a block written twice or
  // out of place shows.
  static std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 2048) % 256);
    return bytes;
  }

  testsupport::TempDir dir_;
};

TEST_F(FileCopy, CopiesEveryByteAndReplacesAnEarlierTarget) {
  for (std::size_t size : {0u, 1u, 2048u, 2049u, 5000u}) {
    SCOPED_TRACE(size);
    std::string source = Make("SOURCE", Pattern(size));
    std::string target = Make("TARGET", std::string(9000, 'x'));  // longer than any source
    platform::CopyResult result = platform::CopyFileBytes(source, target);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(Read(target), Pattern(size));
  }
}

TEST_F(FileCopy, ADiskFullInTheThirdBlockLeavesTheFirstTwo) {
  std::string source = Make("SOURCE", Pattern(5000));
  std::string target = dir_.file("TARGET");
  platform::InjectFileFault(FileOp::kWrite, target, 3, 101);
  platform::CopyResult result = platform::CopyFileBytes(source, target);
  EXPECT_EQ(result.status, CopyStatus::kShortWrite);
  EXPECT_EQ(result.error, 101);
  EXPECT_EQ(Read(target), Pattern(4096));
}

TEST_F(FileCopy, FailuresSayWhatFailedAndWithWhichNumber) {
  std::string source = Make("SOURCE", Pattern(3000));
  std::string target = dir_.file("TARGET");
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    FileOp fault_op;
    std::string fault_name;  // empty: no fault
    int fault_code;
    CopyStatus status;
    int error;
  };
  const Case cases[] = {
      {"same name", source, source, FileOp::kRead, "", 0, CopyStatus::kSameFile, 0},
      {"two names of one file", source, dir_.dir() + "./SOURCE", FileOp::kRead, "", 0, CopyStatus::kSameFile,
       0},
      {"missing source", dir_.file("MISSING"), target, FileOp::kRead, "", 0, CopyStatus::kSourceNotOpened, 2},
      {"target in a missing directory", source, dir_.file("NO-DIR/TARGET"), FileOp::kRead, "", 0,
       CopyStatus::kTargetNotCreated, 3},
      {"write-protected target", source, target, FileOp::kRewrite, target, 150, CopyStatus::kTargetNotCreated,
       150},
      {"read fault", source, target, FileOp::kRead, source, 161, CopyStatus::kReadError, 161},
      {"write fault", source, target, FileOp::kWrite, target, 160, CopyStatus::kWriteError, 160},
      {"close fault", source, target, FileOp::kClose, target, 162, CopyStatus::kWriteError, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(target);
    platform::ClearFileFaults();
    if (c.fault_code != 0) platform::InjectFileFault(c.fault_op, c.fault_name, 1, c.fault_code);
    platform::CopyResult result = platform::CopyFileBytes(c.from, c.to);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.error);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(Read(source), Pattern(3000));  // the source is never harmed
  }
}

TEST_F(FileCopy, AMissingSourceLeavesAnEarlierTargetAlone) {
  std::string target = Make("TARGET", "earlier");
  EXPECT_EQ(platform::CopyFileBytes(dir_.file("MISSING"), target).status, CopyStatus::kSourceNotOpened);
  EXPECT_EQ(Read(target), "earlier");
}

// What a power cut leaves of `name` at each change a copy makes: the file as
// it is, less every write not yet synced. The last change is also noted.
struct PowerCuts {
  std::vector<std::string> states;  // "-" for no file
  platform::FileOp last_op = platform::FileOp::kRead;
  std::string last_name;
};

PowerCuts CutAtEveryChange(const std::string& name, const std::string& scratch,
                           const std::function<void()>& copy) {
  PowerCuts cuts;
  platform::StopPlan plan;
  plan.lose_unsynced = [](const std::string&) { return true; };
  plan.observe = [&](const platform::FileChange& change) {
    std::error_code missing;
    std::filesystem::remove(scratch, missing);
    if (!std::filesystem::copy_file(name, scratch, missing)) {
      cuts.states.push_back("-");
    } else {
      platform::LoseUnsyncedIn([&](const std::string& written) { return written == name ? scratch : ""; });
      std::ifstream in(scratch, std::ios::binary);
      cuts.states.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    cuts.last_op = change.op;
    cuts.last_name = change.name;
  };
  platform::ArmStop(std::move(plan));
  copy();
  cuts.states.push_back("after");
  platform::DisarmStop();
  return cuts;
}

// The backup's copy goes in beside the earlier one and is synced before it
// replaces it: whenever the power goes, the target is the earlier file or
// the new one, whole; the folder's sync comes last, so the new name lasts.
TEST_F(FileCopy, AReplacingCopyIsNeverHalfThere) {
  const std::string source = Make("SOURCE", Pattern(5000));
  const std::string target = Make("card.dat", "earlier");
  const PowerCuts cuts = CutAtEveryChange(target, dir_.file("cut"),
                                          [&] { EXPECT_TRUE(platform::ReplaceByCopy(source, target).ok()); });
  ASSERT_GT(cuts.states.size(), 4u);
  for (std::size_t at = 0; at + 1 < cuts.states.size(); ++at) {
    SCOPED_TRACE("change " + std::to_string(at + 1));
    EXPECT_TRUE(cuts.states[at] == "earlier" || cuts.states[at] == Pattern(5000)) << cuts.states[at].size();
  }
  EXPECT_EQ(cuts.last_op, FileOp::kSync);
  EXPECT_EQ(cuts.last_name, dir_.dir());
  EXPECT_EQ(Read(target), Pattern(5000));
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
}

// In place (CARD.BAK before an import): once the copy is done it is on the
// disk, its name too.
TEST_F(FileCopy, ACopyIsSyncedBeforeItIsDone) {
  const std::string source = Make("SOURCE", Pattern(3000));
  const std::string target = dir_.file("CARD.BAK");
  std::string after_copy;
  platform::StopPlan plan;
  plan.lose_unsynced = [](const std::string&) { return true; };
  std::vector<std::pair<FileOp, std::string>> changes;
  plan.observe = [&](const platform::FileChange& change) { changes.emplace_back(change.op, change.name); };
  platform::ArmStop(std::move(plan));
  EXPECT_TRUE(platform::CopyFileBytes(source, target).ok());
  const std::string cut = dir_.file("cut");
  std::filesystem::copy_file(target, cut);
  platform::LoseUnsyncedIn([&](const std::string& name) { return name == target ? cut : ""; });
  platform::DisarmStop();
  EXPECT_EQ(Read(cut), Pattern(3000));
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[changes.size() - 2], std::pair(FileOp::kSync, target));
  EXPECT_EQ(changes.back(), std::pair(FileOp::kSync, dir_.dir()));
}

// The targets are the card file's own: made for their owner only, never
// written through a link another user planted, and an earlier backup's
// permissions are kept.
TEST_F(FileCopy, TargetsAreTheUsersOwnAndNoLinkIsFollowed) {
  const std::string source = Make("SOURCE", Pattern(100));
  ::umask(022);
  const std::string fresh = dir_.file("CARD.BAK");
  ASSERT_TRUE(platform::CopyFileBytes(source, fresh).ok());
  EXPECT_EQ(std::filesystem::status(fresh).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const std::string kept = Make("card.dat", "earlier");
  std::filesystem::permissions(kept, std::filesystem::perms(0640));
  ASSERT_TRUE(platform::ReplaceByCopy(source, kept).ok());
  EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0640));

  const std::string victim = Make("victim", "not to be touched");
  for (const std::string& link : {dir_.file("LINKED.BAK"), dir_.file("linked.dat.tmp")}) {
    std::filesystem::create_symlink(victim, link);
  }
  const platform::CopyResult in_place = platform::CopyFileBytes(source, dir_.file("LINKED.BAK"));
  EXPECT_EQ(in_place.status, CopyStatus::kTargetNotCreated);
  EXPECT_EQ(in_place.error, 5);
  EXPECT_EQ(platform::ReplaceByCopy(source, dir_.file("linked.dat")).status, CopyStatus::kTargetNotCreated);
  EXPECT_EQ(Read(victim), "not to be touched");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("linked.dat")));
}

}  // namespace
