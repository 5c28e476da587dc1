#include "platform/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
