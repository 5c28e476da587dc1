/*
 * Starts a program in a new pseudo terminal, resizes that terminal, hangs the program up and
 * collects its exit status. Start leaves the master side and the child's pid in the object; Poll
 * and Wait reap the child and keep the result in status_, so later calls give the same answer.
 * HangUp does not reap, so Poll, Wait or the destructor must still do it.
 */
#include "platform/shell_host/shell_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Follows the shell convention for signals: a child killed by SIGKILL (9) gives 137.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

ShellProcess::~ShellProcess() {
  if (master_ >= 0) ::close(master_);
  if (pid_ > 0 && !status_) {
    ::kill(-pid_, SIGHUP);
    // Blocks until the child has ended, so no zombie is left behind.
    Wait();
  }
}

bool ShellProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         int rows, int cols) {
  if (argv.empty()) {
    errno = EINVAL;
    return false;
  }
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe there.
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  // The pointers lead into the strings of args, which must stay unchanged until execve.
  for (std::string& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> env_ptrs;
  for (std::string& e : env) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows > 0 ? rows : 24);
  size.ws_col = static_cast<unsigned short>(cols > 0 ? cols : 80);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    // The signals the host catches or ignores are the shell's own again.
    for (int sig :
         {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGWINCH, SIGCHLD, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
      ::signal(sig, SIG_DFL);
    }
    // A signal mask survives both fork and execve, so it is emptied for the shell.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    ::_exit(127);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  master_ = master;
  pid_ = pid;
  return true;
}

void ShellProcess::Resize(int rows, int cols) {
  if (master_ < 0) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

std::optional<int> ShellProcess::Poll() {
  // A reaped pid may be given to another process, so it is not waited for again.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) status_ = StatusOf(status);
  return status_;
}

int ShellProcess::Wait() {
  if (status_ || pid_ <= 0) return status_.value_or(1);
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  // If waitpid fails, the status is recorded as 1, and callers still get an answer.
  status_ = done == pid_ ? StatusOf(status) : 1;
  return *status_;
}

void ShellProcess::HangUp() {
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
  if (pid_ > 0 && !status_) ::kill(-pid_, SIGHUP);
}

std::string ShellProgram(const char* shell_variable) {
  if (shell_variable != nullptr && shell_variable[0] == '/' && ::access(shell_variable, X_OK) == 0) {
    return shell_variable;
  }
  return "/bin/sh";
}

}  // namespace platform
