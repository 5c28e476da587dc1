#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "platform/mapped_file.h"
#include "support/temp_dir.h"

namespace {

using platform::DosFile;

class DosFiles : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFileFaults(); }
  std::string Make(const std::string& name, const std::string& text) {
    std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(DosFiles, FailuresComeBackAsDosNumbers) {
  struct Case {
    std::string name;
    platform::OpenMode mode;
    int code;
  };
  const Case cases[] = {
      {dir_.file("missing"), platform::OpenMode::kRead, 2},
      {dir_.file("no-dir/missing"), platform::OpenMode::kRead, 3},
      {Make("plain", "x") + "/below", platform::OpenMode::kRead, 3},
      {dir_.path().string(), platform::OpenMode::kRead, 5},  // a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosFile file;
    ASSERT_EQ(file.Assign(c.name), 0);
    EXPECT_EQ(file.Reset(c.mode), c.code);
    EXPECT_FALSE(file.IsOpen());
  }
  if (::geteuid() != 0) {  // root may open anything
    std::string locked = Make("locked", "x");
    ::chmod(locked.c_str(), 0444);
    DosFile file;
    file.Assign(locked);
    EXPECT_EQ(file.Reset(platform::OpenMode::kReadWrite), 5);
  }
}

TEST_F(DosFiles, ShortTransfersAreReadAndWriteFaults) {
  DosFile file;
  file.Assign(Make("ten", "0123456789"));
  ASSERT_EQ(file.Reset(platform::OpenMode::kReadWrite), 0);
  char buffer[16];
  ASSERT_EQ(file.Seek(4), 0);
  EXPECT_EQ(file.ReadExact(buffer, 4), 0);
  EXPECT_EQ(std::string(buffer, 4), "4567");
  EXPECT_EQ(file.position(), 8);
  EXPECT_EQ(file.ReadExact(buffer, 4), platform::kDosShortRead);

  // Writing beyond the end extends the file.
  ASSERT_EQ(file.Seek(12), 0);
  EXPECT_EQ(file.Write("AB", 2), 0);
  std::int64_t size = 0;
  EXPECT_EQ(file.Size(&size), 0);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Close(), platform::kDosFileNotOpen);

  DosFile full;
  full.Assign("/dev/full");
  ASSERT_EQ(full.Reset(platform::OpenMode::kWrite), 0);
  EXPECT_EQ(full.Write("x", 1), platform::kDosShortWrite);
}

// A mapping shows the file's bytes as a read would, and counts as a read:
// a read fault armed for the file fails it.
TEST_F(DosFiles, AMappedFileShowsItsBytesAndFailsAsARead) {
  std::string a = Make("a", "bytes of a file");
  DosFile file;
  file.Assign(a);
  ASSERT_EQ(file.Reset(platform::OpenMode::kRead), 0);
  platform::MappedFile map;
  ASSERT_EQ(map.Map(file, 8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.data()), map.size()), "bytes of");
  platform::MappedFile moved = std::move(map);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved.data()), moved.size()), "bytes of");
  platform::InjectFileFault(platform::FileOp::kRead, a, 1, 161);
  EXPECT_EQ(moved.Map(file, 8), 161);
  EXPECT_EQ(moved.data(), nullptr);
  EXPECT_EQ(moved.Map(file, 8), 0);  // it fired once
  DosFile closed;
  closed.Assign(a);
  EXPECT_EQ(moved.Map(closed, 8), platform::kDosFileNotOpen);
}

TEST_F(DosFiles, TheNthOperationOfAKindOnANameFailsAsArmed) {
  std::string a = Make("a", "abc");
  std::string b = Make("b", "abc");
  platform::InjectFileFault(platform::FileOp::kRead, a, 2, 161);
  DosFile fa, fb;
  fa.Assign(a);
  fb.Assign(b);
  fa.Reset(platform::OpenMode::kRead);
  fb.Reset(platform::OpenMode::kRead);
  char c;
  std::size_t got;
  EXPECT_EQ(fb.Read(&c, 1, &got), 0);  // another name does not count
  EXPECT_EQ(fa.Read(&c, 1, &got), 0);
  EXPECT_EQ(fa.Read(&c, 1, &got), 161);
  EXPECT_EQ(fa.Read(&c, 1, &got), 0);  // it fired once

  platform::InjectFileFault(platform::FileOp::kSeek, "", 1, 156, true);  // every file, for good
  EXPECT_EQ(fa.Seek(0), 156);
  EXPECT_EQ(fb.Seek(0), 156);
  platform::ClearFileFaults();
  EXPECT_EQ(fb.Seek(0), 0);

  platform::InjectFileFault(platform::FileOp::kErase, b, 1, 5);
  EXPECT_EQ(platform::EraseFile(b), 5);
  EXPECT_EQ(platform::RenameFile(b, a), 5);  // the target exists
  EXPECT_EQ(platform::RenameFile(b, dir_.file("c")), 0);
  EXPECT_EQ(platform::EraseFile(b), 2);
}

// The program's own files are opened guarded: no link is followed and
// nothing but a regular file is opened; one opened for writing, or emptied,
// must have no second name. (Another user's file: the second-user test of
// cardtool.)
TEST_F(DosFiles, GuardedFilesAreNeverReachedThroughALink) {
  const std::string victim = Make("victim", "keep");
  const std::string link = dir_.file("CARD.JNL");
  ::symlink(victim.c_str(), link.c_str());
  const std::string fifo = dir_.file("CARD.DAT");
  ::mkfifo(fifo.c_str(), 0600);
  const std::string linked = Make("LNAME.NDX", "two names");
  ::link(linked.c_str(), dir_.file("other-name").c_str());
  struct Case {
    std::string name;
    int read, write, rewrite;  // the result of each way to open it
  };
  const Case cases[] = {
      {link, 5, 5, 5},
      {fifo, 5, 5, 5},  // and the open does not wait for a writer
      {dir_.path().string(), 5, 5, 5},
      {linked, 0, 5, 5},
      {Make("plain", "x"), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [open, code] : {std::pair{0, c.read}, std::pair{1, c.write}, std::pair{2, c.rewrite}}) {
      DosFile file;
      ASSERT_EQ(file.Assign(c.name, platform::FileGuard::kOwn), 0);
      const int got = open == 0   ? file.Reset(platform::OpenMode::kRead)
                      : open == 1 ? file.Reset(platform::OpenMode::kReadWrite)
                                  : file.Rewrite();
      EXPECT_EQ(got, code) << "open " << open;
      EXPECT_EQ(file.IsOpen(), code == 0);
    }
  }
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

  // A user's own file (an export) may be a link: that is the user's choice.
  DosFile output;
  output.Assign(link);
  EXPECT_EQ(output.Rewrite(), 0);
}

// A guarded file made new is its owner's alone, whatever the umask; an
// existing one is emptied and keeps its mode.
TEST_F(DosFiles, GuardedFilesAreMadeForTheirOwnerOnly) {
  const mode_t old_mask = ::umask(0);
  DosFile made;
  made.Assign(dir_.file("NEW.NDX"), platform::FileGuard::kOwn);
  EXPECT_EQ(made.Rewrite(), 0);
  const std::string existing = Make("OLD.NDX", "old bytes");
  ::chmod(existing.c_str(), 0644);
  DosFile emptied;
  emptied.Assign(existing, platform::FileGuard::kOwn);
  EXPECT_EQ(emptied.Rewrite(), 0);
  DosFile plain;  // a user's file follows the umask
  plain.Assign(dir_.file("export.csv"));
  EXPECT_EQ(plain.Rewrite(), 0);
  ::umask(old_mask);
  struct stat info {};
  ::stat(dir_.file("NEW.NDX").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ::stat(existing.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(info.st_size, 0);
  ::stat(dir_.file("export.csv").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
}

TEST(DosErrors, ErrnoValuesMapToTheOldNumbers) {
  struct Case {
    int err;
    bool reading;
    int code;
  };
  const Case cases[] = {{EMFILE, false, 4},   {EACCES, false, 5},  {EISDIR, false, 5},      {EBADF, false, 6},
                        {ENOSPC, false, 101}, {EROFS, false, 150}, {EIO, true, 161},        {EIO, false, 160},
                        {ENODEV, false, 152}, {ENOTDIR, false, 3}, {EOWNERDEAD, false, 162}};
  for (const Case& c : cases) EXPECT_EQ(platform::DosErrorFromErrno(c.err, c.reading), c.code) << c.err;
}

}  // namespace
