#include "e2e/tmux_driver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

// Variables of ours that must not reach tmux or the program unasked.
bool Inherited(std::string_view entry) {
  for (std::string_view name : {"TMUX=", "TMUX_PANE=", "TMUX_TMPDIR=", "NO_COLOR=", "COLUMNS=", "LINES=",
                                "ESCDELAY=", "LANG=", "LC_ALL=", "TERM="}) {
    if (entry.starts_with(name)) return false;
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Applies one SGR sequence's parameters ("1;38;5;200") to the style.
void ApplySgr(std::string_view params, CellStyle& style) {
  std::vector<int> codes;
  std::vector<bool> sub_zero;  // "4:0" (underline off) and its kin
  std::size_t start = 0;
  while (start <= params.size()) {
    std::size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view part = params.substr(start, end - start);
    const std::size_t colon = part.find(':');
    codes.push_back(part.empty() ? 0 : std::atoi(std::string(part.substr(0, colon)).c_str()));
    sub_zero.push_back(colon != std::string_view::npos && part.substr(colon + 1) == "0");
    start = end + 1;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    auto extended = [&](int& colour) {
      if (i + 2 < codes.size() && codes[i + 1] == 5) {
        colour = codes[i + 2];
        i += 2;
      } else if (i + 4 < codes.size() && codes[i + 1] == 2) {
        colour = 256;  // a direct colour; no test needs its value
        i += 4;
      }
    };
    if (code == 0)
      style = CellStyle{};
    else if (code == 1)
      style.bold = true;
    else if (code == 2)
      style.dim = true;
    else if (code == 3)
      style.italic = true;
    else if (code == 4)
      style.underline = !sub_zero[i];
    else if (code == 5 || code == 6)
      style.blink = true;
    else if (code == 7)
      style.reverse = true;
    else if (code == 22)
      style.bold = style.dim = false;
    else if (code == 23)
      style.italic = false;
    else if (code == 24)
      style.underline = false;
    else if (code == 25)
      style.blink = false;
    else if (code == 27)
      style.reverse = false;
    else if (code >= 30 && code <= 37)
      style.fg = code - 30;
    else if (code == 38)
      extended(style.fg);
    else if (code == 39)
      style.fg = -1;
    else if (code >= 40 && code <= 47)
      style.bg = code - 40;
    else if (code == 48)
      extended(style.bg);
    else if (code == 49)
      style.bg = -1;
    else if (code >= 90 && code <= 97)
      style.fg = code - 90 + 8;
    else if (code >= 100 && code <= 107)
      style.bg = code - 100 + 8;
  }
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (Inherited(*e)) env_strings.emplace_back(*e);
  }
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  for (std::string_view fallback : {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"}) {
    const std::string_view name = fallback.substr(0, fallback.find('=') + 1);
    bool given = false;
    for (const std::string& entry : extra_env) given = given || entry.starts_with(name);
    if (!given) env_strings.emplace_back(fallback);
  }
  // A developer's own sync settings must not make the programs under test talk
  // to their server: unless a test names settings, there are none.
  bool sync_named = false;
  for (const std::string& entry : env_strings)
    sync_named = sync_named || entry.starts_with("CARDELLO_SYNC_CONF=");
  if (!sync_named) env_strings.emplace_back("CARDELLO_SYNC_CONF=/dev/null/no-sync.conf");
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ProcessResult result;
  if (spawned != 0) {
    ::close(out[0]);
    result.output = "cannot start " + argv.front();
    return result;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// A character of the VT100 line-drawing set as the glyph it shows.
std::string LineDrawingGlyph(char c) {
  constexpr std::string_view kLetters = "`afgjklmnopqrstuvwxyz{|}~";
  static const char* const kGlyphs[] = {"◆", "▒", "°", "±", "┘", "┐", "┌", "└", "┼", "⎺", "⎻", "─", "⎼",
                                        "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};
  const std::size_t at = kLetters.find(c);
  return at == std::string_view::npos ? std::string(1, c) : kGlyphs[at];
}

std::vector<std::vector<StyledCell>> ParseStyledCapture(std::string_view capture) {
  std::vector<std::vector<StyledCell>> rows(1);
  CellStyle style;            // tmux carries the style from one row into the next
  bool line_drawing = false;  // between SO and SI: the line-drawing set
  std::size_t i = 0;
  while (i < capture.size()) {
    const char c = capture[i];
    if (c == '\x0e' || c == '\x0f') {
      line_drawing = c == '\x0e';
      ++i;
    } else if (line_drawing && c != '\n' && c != '\x1b') {
      rows.back().push_back(StyledCell{LineDrawingGlyph(c), style});
      ++i;
    } else if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
      if (end < capture.size() && capture[end] == 'm') ApplySgr(capture.substr(i + 2, end - i - 2), style);
      i = end + 1;
    } else {
      const std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), capture.size() - i);
      rows.back().push_back(StyledCell{std::string(capture.substr(i, length)), style});
      i += length;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, const TmuxOptions& options) {
  static std::atomic<int> sessions{0};
  socket_ = "rizo3-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
  // The server's socket and its configuration live in a directory of their
  // own, removed with everything in it at the end.
  std::string pattern = (std::filesystem::temp_directory_path() / "rizo3-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory for tmux");
  directory_ = pattern;
  config_ = directory_ + "/tmux.conf";
  {
    std::ofstream conf(config_);
    conf << "set -g default-terminal \"" << options.term << "\"\n"
         << "set -g remain-on-exit on\n"  // the last screen and exit status stay readable
         << "set -g status off\n";        // all rows belong to the program
  }
  target_ = "e2e";
  std::vector<std::string> args = {"new-session", "-d",
                                   "-s",          target_,
                                   "-x",          std::to_string(options.width),
                                   "-y",          std::to_string(options.height),
                                   "-e",          "LANG=C.UTF-8",
                                   "-e",          "LC_ALL=C.UTF-8"};
  for (const std::string& entry : options.env) {
    args.push_back("-e");
    args.push_back(entry);
  }
  if (!options.directory.empty()) {
    args.push_back("-c");
    args.push_back(options.directory);
  }
  args.insert(args.end(), command.begin(), command.end());
  Tmux(args);
}

TmuxSession::~TmuxSession() {
  try {
    Tmux({"kill-server"}, false);
  } catch (...) {
    // Nothing may leave a destructor; a server left running is the lesser harm.
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string TmuxSession::Tmux(std::vector<std::string> args, bool check) {
  args.insert(args.begin(), {"tmux", "-u", "-L", socket_, "-f", config_});
  const ProcessResult result = RunProcess(args, {"TMUX_TMPDIR=" + directory_});
  if (check && result.status != 0) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    throw std::runtime_error("tmux failed (" + std::to_string(result.status) + "): " + line + "\n" +
                             result.output);
  }
  return result.output;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", target_};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendText(std::string_view text) {
  Tmux({"send-keys", "-t", target_, "-l", "--", std::string(text)});
}

std::vector<std::string> TmuxSession::Rows() {
  return SplitLines(Tmux({"capture-pane", "-p", "-t", target_}));
}

std::string TmuxSession::Row(int row) {
  const std::vector<std::string> rows = Rows();
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
}

std::vector<std::vector<StyledCell>> TmuxSession::StyledRows() {
  return ParseStyledCapture(Tmux({"capture-pane", "-p", "-e", "-N", "-t", target_}));
}

StyledCell TmuxSession::CellAt(int col, int row) {
  const std::vector<std::vector<StyledCell>> rows = StyledRows();
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  const std::vector<StyledCell>& cells = rows[static_cast<std::size_t>(row - 1)];
  if (col < 1 || col > static_cast<int>(cells.size())) return {};
  return cells[static_cast<std::size_t>(col - 1)];
}

std::string TmuxSession::Query(std::string_view format) {
  std::string out = Tmux({"display-message", "-p", "-t", target_, std::string(format)});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxSession::Resize(int width, int height) {
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(width), "-y", std::to_string(height)});
}

void TmuxSession::KillPane() { Tmux({"kill-pane", "-t", target_}, false); }

void TmuxSession::RecordOutput(const std::string& file) {
  Tmux({"pipe-pane", "-o", "-t", target_, "exec cat >> '" + file + "'"});
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        for (const std::string& row : Rows()) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool TmuxSession::WaitForRow(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return WaitFor(done, timeout);
}

std::string TmuxSession::Dump() {
  std::string out = "pane:\n";
  int number = 1;
  for (const std::string& row : SplitLines(Tmux({"capture-pane", "-p", "-t", target_}, false))) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", number++);
    out += label + row + "\n";
  }
  return out;
}

}  // namespace e2e
