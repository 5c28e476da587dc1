// The user's shell in a pseudo terminal of its own.
//
// Start forks the shell as the leader of a new session whose controlling
// terminal is the pseudo terminal's other end, with the environment given
// (and nothing else of ours: every other descriptor is closed on exec). The
// host reads what the shell writes from master() and writes what the user
// types into it. Resize sets the pseudo terminal's size, which sends the
// shell's foreground programs SIGWINCH.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class ShellProcess {
 public:
  ShellProcess() = default;
  ~ShellProcess();  // closes the master; the shell gets a hang-up
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  // argv[0] is the program run; false (errno set) when no pseudo terminal
  // could be had or the process could not be made. A shell that cannot be
  // run ends at once with exit code 127.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int rows,
             int cols);
  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  void Resize(int rows, int cols);

  // The exit status once the shell has ended (its exit code, or 128 + the
  // signal that ended it); nothing while it runs. Wait waits for it.
  std::optional<int> Poll();
  int Wait();
  // Hangs up on the shell (closes the master) and sends its process group
  // SIGHUP, as a closed terminal would.
  void HangUp();

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The shell to run: $SHELL when it names a program, else /bin/sh.
std::string ShellProgram(const char* shell_variable);

}  // namespace platform
