#include "platform/shell_host/shell_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/exit_chain.h"
#include "platform/host.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/video.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUnknownTerminalText =
    "Cardello cannot use this terminal to stay resident in: its type (TERM) is unknown.";
constexpr const char* kNoChannelText = "Cardello cannot make its private channel: ";
constexpr const char* kNoShellText = "Cardello cannot start the shell: ";

// Ticks delivered at once after the host was held up (a pop-up).
constexpr int kMostTicksAtOnce = 4;
// What one pass reads of the shell before it looks at the keys again.
constexpr std::size_t kReadLimit = 1 << 16;
// The pause that ends typing meant for a pop-up that is gone.
constexpr auto kQuiet = std::chrono::milliseconds(500);
// How long a hung-up shell is given to end before it is killed.
constexpr auto kHangUpGrace = std::chrono::seconds(2);

int g_signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_end = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_child = 0;
// Set with the termination flag when the pop-up only is to end.
bool g_pop_down = false;
// The terminal library's own resize handler, called from ours.
void (*volatile g_chained_resize)(int) = nullptr;

void OnSignal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH) {
    g_resized = 1;
    if (g_chained_resize != nullptr) g_chained_resize(sig);
  } else if (sig == SIGCHLD) {
    g_child = 1;
  } else {
    g_end = 1;
    SetTerminationRequested(true);  // a pop-up that runs now ends too
  }
  const char byte = 0;
  // The byte wakes poll even if the signal lands just before the call, when a flag alone would go
  // unseen. The pipe does not block; if it is full, the bytes already in it wake poll just as
  // well.
  if (g_signal_pipe[1] >= 0) (void)!::write(g_signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void Catch(int sig) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART an interrupted read or write returns EINTR, which the loops here retry.
  action.sa_flags = 0;
  ::sigaction(sig, &action, nullptr);
}

int MillisUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  // A moment already past gives 0, since a negative timeout would make poll wait forever; the
  // upper bound keeps the cast to int in range.
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

std::vector<std::string> WithVariable(std::vector<std::string> environment, std::string_view name,
                                      const std::string& value) {
  // The "=" keeps a longer name with the same beginning from being erased too.
  const std::string prefix = std::string(name) + "=";
  std::erase_if(environment, [&](const std::string& e) { return e.starts_with(prefix); });
  environment.push_back(prefix + value);
  return environment;
}

}  // namespace

struct ShellHost::Saved {
  termios modes{};
};

std::optional<std::pair<int, int>> TerminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return std::make_pair(static_cast<int>(size.ws_row), static_cast<int>(size.ws_col));
}

ShellHost::ShellHost(ShellHostOptions options) : options_(std::move(options)) {}

ShellHost::~ShellHost() {
  // The pop-up goes first, so that the modes restored next are the last ones set on the terminal.
  if (terminal_) LeavePopup();
  // TCSAFLUSH also discards typed bytes nobody has read, so they do not reach whatever reads the
  // terminal next.
  if (raw_) ::tcsetattr(options_.input_fd, TCSAFLUSH, &saved_->modes);
  if (signals_) {
    for (int sig : {SIGWINCH, SIGCHLD}) ::signal(sig, SIG_DFL);
    InstallTerminationSignals();
  }
  g_chained_resize = nullptr;
  for (int& fd : g_signal_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void ShellHost::InstallSignals() {
  signals_ = true;
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGWINCH, SIGCHLD}) Catch(sig);
  ::signal(SIGPIPE, SIG_IGN);
}

bool ShellHost::Start(std::string* reason, std::string_view shown) {
  const int in = options_.input_fd;
  const int out = options_.output_fd;
  if (!::isatty(in) || !::isatty(out)) {
    *reason = std::string(kHostNeedsTerminalText);
    return false;
  }
  if (!TerminalTypeKnown(nullptr, out)) {
    *reason = kUnknownTerminalText;
    return false;
  }
  if (const auto size = TerminalSize(out)) std::tie(rows_, cols_) = *size;
  screen_ = std::make_unique<ShellScreen>(rows_, cols_);

  // A pipe left by an earlier Start is used again. It must not block: the handler may not wait in
  // write, and Run empties it by reading until read fails.
  if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *reason = std::string(kNoChannelText) + std::strerror(errno);
    return false;
  }
  // Cleared before the handlers are installed, so a signal that arrives during the rest of Start
  // is still seen by Run.
  g_end = 0;
  g_resized = 0;
  g_child = 0;
  InstallSignals();
  if (!listener_.Open()) {
    *reason = std::string(kNoChannelText) + std::strerror(errno);
    return false;
  }

  saved_ = std::make_unique<Saved>();
  if (::tcgetattr(in, &saved_->modes) == 0) {
    termios raw = saved_->modes;
    ::cfmakeraw(&raw);
    // If the modes cannot be read or set, raw_ stays false and the destructor leaves them alone.
    raw_ = ::tcsetattr(in, TCSANOW, &raw) == 0;
  }
  if (!shown.empty()) {
    // Written in cooked mode, where a line feed also returned the carriage.
    std::string lines;
    for (char c : shown) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    screen_->Feed(lines);
    WriteOut(screen_->Redraw());
  }
  const std::vector<std::string> environment =
      WithVariable(options_.environment, kHostVariable, listener_.path());
  if (!shell_.Start(options_.shell, environment, rows_, cols_)) {
    *reason = std::string(kNoShellText) + std::strerror(errno);
    return false;
  }
  ::fcntl(shell_.master(), F_SETFL, ::fcntl(shell_.master(), F_GETFL) | O_NONBLOCK);
  return true;
}

void ShellHost::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(options_.output_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{options_.output_fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) {
      g_end = 1;  // the terminal is gone
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ShellHost::ReadShell(bool* wrote) {
  char buffer[8192];
  std::size_t taken = 0;
  // The limit is tested between reads: eight full reads of 8192 bytes make 65536 and end the pass,
  // so a shell that writes without pause cannot keep typed keys waiting.
  while (taken < kReadLimit) {
    const ssize_t n = ::read(shell_.master(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // On Linux the master fails with EIO, not end of file, once the other side is closed, so both
    // count as the end.
    if (n <= 0) {
      // Every holder of the shell's terminal has closed it.
      shell_closed_ = true;
      return;
    }
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    screen_->Feed(bytes);
    WriteOut(bytes);
    taken += static_cast<std::size_t>(n);
    *wrote = true;
  }
}

void ShellHost::WriteShell() {
  while (!to_shell_.empty() && shell_.master() >= 0) {
    const ssize_t n = ::write(shell_.master(), to_shell_.data(), to_shell_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // full for now (or gone: the read side sees that)
    to_shell_.erase(0, static_cast<std::size_t>(n));
  }
}

void ShellHost::TakeInput(const ShellHostHooks& hooks) {
  // What is typed after the hot key is the pop-up's: it waits for it, and
  // goes to the shell only when no pop-up comes of it.
  if (held_for_popup_) {
    if (hooks.popup_pending && hooks.popup_pending()) return;
    held_for_popup_ = false;
  }
  const std::optional<PcKey> hot = hooks.hot_key ? hooks.hot_key() : std::nullopt;
  const std::optional<std::string> hot_sequence = hot ? TerminalSequence(*hot) : std::nullopt;
  const bool hold_esc = hot_sequence && !hot_sequence->empty() && (*hot_sequence)[0] == '\x1b';
  const bool expired = hold_until_ && Clock::now() >= *hold_until_;
  while (!typed_.empty()) {
    const TypedKey t = DecodeTypedKey(typed_, hold_esc && !expired);
    if (t.length == 0) {
      if (!hold_until_) hold_until_ = Clock::now() + std::chrono::milliseconds(kEscHoldMs);
      WriteShell();
      return;
    }
    const bool swallowed = hot && t.key && hooks.key && hooks.key(*t.key);
    if (!swallowed) to_shell_.append(typed_, 0, t.length);
    typed_.erase(0, t.length);
    if (swallowed) {
      held_for_popup_ = true;
      break;
    }
  }
  hold_until_.reset();
  WriteShell();
}

void ShellHost::FollowSize() {
  const auto size = TerminalSize(options_.output_fd);
  if (!size || (size->first == rows_ && size->second == cols_)) return;
  std::tie(rows_, cols_) = *size;
  screen_->Resize(rows_, cols_);
  shell_.Resize(rows_, cols_);
}

int ShellHost::Run(const ShellHostHooks& hooks) {
  const auto tick_step =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kTicksPerSecond));
  Clock::time_point next_tick = Clock::now() + tick_step;
  bool shell_ended = false;
  while (!g_end) {
    const bool watching = hooks.hot_key && hooks.hot_key().has_value();
    int timeout = -1;
    const auto sooner = [&timeout](Clock::time_point when) {
      const int ms = MillisUntil(when);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (watching) sooner(next_tick);
    if (hold_until_) sooner(*hold_until_);
    if (const auto deadline = peers_.NextDeadline()) sooner(*deadline);
    if (shell_ended) timeout = 0;

    std::vector<pollfd> fds = {
        {options_.input_fd, POLLIN, 0},
        {shell_.master(), static_cast<short>(POLLIN | (to_shell_.empty() ? 0 : POLLOUT)), 0},
        {listener_.fd(), POLLIN, 0},
        {g_signal_pipe[0], POLLIN, 0},
    };
    for (int peer : peers_.fds()) fds.push_back({peer, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    char drained[64];
    while (::read(g_signal_pipe[0], drained, sizeof drained) > 0) {
    }
    if (g_end) break;
    if (g_resized) {
      g_resized = 0;
      FollowSize();
    }
    if (g_child) {
      g_child = 0;
      if (shell_.Poll()) shell_ended = true;
    }

    bool wrote = false;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR) || shell_ended) ReadShell(&wrote);
    if (shell_closed_ || (shell_ended && !wrote)) break;
    if (fds[1].revents & POLLOUT) WriteShell();

    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t n = ::read(options_.input_fd, buffer, sizeof buffer);
      if (n > 0) {
        if (quiet_until_ && Clock::now() < *quiet_until_) {
          quiet_until_ = Clock::now() + kQuiet;  // still typing: dropped
        } else {
          quiet_until_.reset();
          typed_.append(buffer, static_cast<std::size_t>(n));
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        g_end = 1;  // the terminal went away
        break;
      }
    }
    if (!typed_.empty()) TakeInput(hooks);

    if (fds[2].revents & POLLIN) {
      for (int fd; (fd = listener_.Accept()) >= 0;) peers_.Add(fd, Clock::now());
    }
    while (std::optional<HostPeers::Request> request = peers_.Service(Clock::now())) {
      if (hooks.request) hooks.request(request->fd, request->frame);
      ::close(request->fd);
    }

    if (watching && hooks.tick) {
      const Clock::time_point now = Clock::now();
      for (int due = 0; next_tick <= now && due < kMostTicksAtOnce; ++due) {
        hooks.tick();
        next_tick += tick_step;
      }
      if (next_tick <= Clock::now()) next_tick = Clock::now() + tick_step;
    } else {
      next_tick = Clock::now() + tick_step;
    }
    if (watching && !wrote && hooks.idle) hooks.idle();
  }

  if (shell_.Poll()) return *shell_.Poll();
  // Ended from outside: the shell is hung up on, as a closed terminal does.
  shell_.HangUp();
  const Clock::time_point give_up = Clock::now() + kHangUpGrace;
  while (!shell_.Poll() && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!shell_.Poll()) ::kill(-shell_.pid(), SIGKILL);
  return shell_.Wait();
}

void ShellHost::EnterPopup(std::optional<PcKey> hot_key) {
  if (terminal_) return;
  g_pop_down = false;
  screen_->CopyToVideo(Video());
  // The terminal library follows resizes with a handler of its own, which it
  // installs only where there is none, and only once: ours calls it.
  ::signal(SIGWINCH, SIG_DFL);
  try {
    // On a terminal too small for the pop-up, Ctrl+Q and Ctrl+C pop it
    // down; they must not end the resident copy.
    TerminalOptions terminal;
    terminal.input_fd = options_.input_fd;
    terminal.output_fd = options_.output_fd;
    terminal.quit_while_small = [] {
      g_pop_down = true;
      SetTerminationRequested(true);
    };
    terminal_ = std::make_unique<TerminalHost>(terminal);
  } catch (const TerminalUnavailable&) {
    terminal_.reset();
  }
  struct sigaction current {};
  ::sigaction(SIGWINCH, nullptr, &current);
  if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN && current.sa_handler != OnSignal) {
    g_chained_resize = current.sa_handler;
  }
  InstallSignals();
  if (terminal_) {
    keys_ = std::make_unique<PopupKeys>(*terminal_, hot_key, typed_);
    SetHost(keys_.get());
    Refresh();
  }
  typed_.clear();
  held_for_popup_ = false;
  hold_until_.reset();
}

void ShellHost::ShowNow() {
  if (terminal_) Refresh();
}

void ShellHost::DropPopupKeys() {
  // Tells LeavePopup not to flush again, which would lose keys typed for the shell since this
  // call.
  dropped_ = true;
  ::tcflush(options_.input_fd, TCIFLUSH);
  typed_.clear();
  hold_until_.reset();
}

void ShellHost::LeavePopup() {
  if (!dropped_) DropPopupKeys();
  dropped_ = false;
  g_pop_down = false;
  if (terminal_) {
    SetHost(nullptr);
    keys_.reset();
    terminal_.reset();
  }
  InstallSignals();
  FollowSize();
  WriteOut(screen_->Redraw());
}

bool TakePopDownRequest() { return std::exchange(g_pop_down, false); }

void ShellHost::DropTypingUntilQuiet() { quiet_until_ = Clock::now() + kQuiet; }

void ShellHost::Bell() { WriteOut("\a"); }

void ShellHost::Say(std::string_view line) {
  const std::string text = "\r\n" + std::string(line) + "\r\n";
  // Fed to the kept screen as well, or the next redraw would wipe the line out.
  screen_->Feed(text);
  WriteOut(text);
}

}  // namespace platform
