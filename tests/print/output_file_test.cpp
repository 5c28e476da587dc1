// The output file of print jobs and the export: the reasons a failure is
// said with, and a write past the session's size limit, which fails like a
// full disk instead of ending the program.
#include "screen/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "support/temp_dir.h"

namespace {

TEST(OutputFailureReason, SaysWhatWentWrongInPlainWords) {
  testsupport::TempDir dir;
  const std::string folder = dir.dir();
  const std::string file = dir.file("a.txt");
  const struct {
    int error;
    std::string name;
    bool too_large;
    std::string reason;
  } cases[] = {
      {platform::kDosPathNotFound, file, false, "A folder in that name does not exist."},
      {platform::kDosFileNotFound, file, false, "A folder in that name does not exist."},
      {platform::kDosAccessDenied, file, false, "You have no permission to write there."},
      {platform::kDosAccessDenied, folder, false, "That name is a folder, not a file."},
      {platform::kDosWriteProtected, file, false, "The disk is read-only."},
      {platform::kDosShortWrite, file, false, "The disk is full."},
      {platform::kDosShortWrite, file, true,
       "The file would pass the size limit of this session (ulimit -f)."},
      {platform::kDosDeviceWriteFault, file, false, "The disk reported an error."},
      {platform::kDosPathNotFound, "", false, "No file name was given."},
      {17, file, false, "The system reported error 17."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen::OutputFailureReason(c.error, c.name, c.too_large), c.reason)
        << c.error << " " << c.name;
  }
  EXPECT_EQ(screen::NoDriveFolderReason('a'), "Drive A: has no folder: set CARDELLO_DRIVE_A.");
}

// In a child, so that the limit and the signal stay there.
TEST(OutputFile, AWritePastTheSizeLimitFailsAndTheFileCanBeRemoved) {
  testsupport::TempDir dir;
  const std::string name = dir.file("big.txt");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::IgnoreFileSizeSignal();
    const rlimit limit{16 * 1024, 16 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    screen::OutputFile file;
    if (file.Create(name) != 0) ::_exit(3);
    for (int i = 0; i < 100; ++i) file.Write(std::string(1024, 'x'));
    if (file.Close() != platform::kDosShortWrite || !file.too_large()) ::_exit(4);
    if (!file.Remove() || std::filesystem::exists(name)) ::_exit(5);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
