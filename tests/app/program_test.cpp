// Starts the real rizo3 executable with a chosen PATH and current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rizo3/version.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Runs program in cwd with only PATH (and no sync settings) in its environment, started by the
// name `invoked_as` (its path when empty); stdout and stderr are pipes.
ProgramRun RunIn(const fs::path& program, const fs::path& cwd, const std::string& path,
                 const std::vector<std::string>& params, std::string invoked_as = {}) {
  int pipe_fds[2];
  int err_fds[2];
  if (::pipe(pipe_fds) != 0 || ::pipe(err_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(err_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(err_fds[0]);
    ::close(err_fds[1]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::string program_text = program.string();
    if (invoked_as.empty()) invoked_as = program_text;
    std::vector<char*> argv = {invoked_as.data()};
    std::vector<std::string> args = params;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string path_entry = "PATH=" + path;
    std::string no_sync = "CARDELLO_SYNC_CONF=/dev/null/no-sync.conf";  // never the developer's server
    char* envp[] = {path_entry.data(), no_sync.data(), nullptr};
    ::execve(program_text.c_str(), argv.data(), envp);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ::close(err_fds[1]);
  ProgramRun run;
  run.out = ReadAll(pipe_fds[0]);  // the program writes little: no pipe fills up
  run.err = ReadAll(err_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

const std::string kBanner =
    "                    Cardello v3.0\n"
    "                     by Velmore Software\n";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prog_);
    fs::create_directories(work_);
    fs::copy_file(RIZO3_PROGRAM, program_);
  }

  testsupport::TempDir tmp_;
  fs::path prog_ = tmp_.path() / "cardello";
  fs::path work_ = tmp_.path() / "work";
  fs::path program_ = prog_ / "rizo3";
};

TEST_F(ProgramTest, FoundThroughPathFromAnotherDirectory) {
  const ProgramRun run = RunIn(program_, work_, "/nonexistent:" + prog_.string(), {"/?"}, "rizo3");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind(kBanner + "\nUsage: RIZO3 /[Options]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Example: rizo3 /l /m  (loads TSR and disables swap message)\n\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(ProgramTest, FoundByThePathItWasStartedBy) {
  fs::create_directories(tmp_.path() / "bin");
  fs::create_symlink(program_, tmp_.path() / "bin" / "cardello");
  const struct {
    const char* what;
    fs::path cwd;
    std::string invoked_as;
  } cases[] = {
      {"an absolute path", work_, ""},
      {"./rizo3", prog_, "./rizo3"},
      {"a relative path", work_, "../cardello/rizo3"},
      {"a link", work_, "../bin/cardello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunIn(program_, c.cwd, "/nonexistent", {"/?"}, c.invoked_as);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind(kBanner + "\nUsage: RIZO3 /[Options]\n", 0), 0u) << run.out;
  }
}

TEST_F(ProgramTest, NotOnThePath) {
  const ProgramRun run = RunIn(program_, prog_, "/nonexistent", {}, "rizo3");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err,
            "*** Can't find the program files ***\n"
            "Run rizo3 by its path (such as ./rizo3), put its folder on PATH, or set CARDELLO_DIR.\n");
}

TEST_F(ProgramTest, HelpAndVersion) {
  ProgramRun run = RunIn(program_, work_, "", {"--version"}, "rizo3");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "rizo3 (Cardello) " + std::string(rizo3::kVersion) + "\n");
  run = RunIn(program_, work_, "", {"--help"}, "rizo3");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("\nUsage: RIZO3 /[Options]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("  --version    show the version\n"), std::string::npos) << run.out;
}

TEST_F(ProgramTest, InvalidOptionAndResidentOptions) {
  ProgramRun run = RunIn(program_, prog_, "", {"-q"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind(kBanner + "-Q is an invalid option\n\nUsage: RIZO3 /[Options]\n", 0), 0u)
      << run.out;

  // Without a terminal to stay resident in, the copy is unloaded again
  // after the messages of the install (the reason goes to standard error).
  run = RunIn(program_, work_, prog_.string(), {"/l", "-M"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, kBanner +
                         "Using EMS memory for swap\n"
                         "Cardello is now going resident... press <Alt><Tab> to activate\n"
                         "\n");
}

}  // namespace
