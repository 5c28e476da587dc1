// Starts the real rizo3 executable with a chosen PATH and current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  std::string out;
};

// Runs program in cwd with only PATH in its environment; stdout is a pipe.
ProgramRun RunIn(const fs::path& program, const fs::path& cwd, const std::string& path,
                 const std::vector<std::string>& params) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::string program_text = program.string();
    std::vector<char*> argv = {program_text.data()};
    std::vector<std::string> args = params;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string path_entry = "PATH=" + path;
    char* envp[] = {path_entry.data(), nullptr};
    ::execve(program_text.c_str(), argv.data(), envp);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, n);
  ::close(pipe_fds[0]);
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
  const ProgramRun run = RunIn(program_, work_, "/nonexistent:" + prog_.string(), {"/?"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind(kBanner + "\nUsage: RIZO3 /[Options]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Example: rizo3 /l /m  (loads TSR and disables swap message)\n\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(ProgramTest, NotOnThePath) {
  const ProgramRun run = RunIn(program_, work_, "/nonexistent", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner +
                         "*** Can't find the program files ***\n"
                         "Make sure Cardello directory is in the PATH command in AUTOEXEC.BAT\n");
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
