// Driving a program in a real terminal: tmux runs it in a detached session
// of a private server, the test types keys and reads the pane back.
//
// Every session has its own tmux server (a socket of its own, in a
// directory of its own), so tests can run in parallel; the server is killed
// and the directory removed when the session object goes. No
// terminal and no standard input are needed, so ctest can run it anywhere
// tmux is installed.
//
//   e2e::TmuxSession session({"/path/to/program", "--option"});
//   ASSERT_TRUE(session.WaitForText("Browse Mode")) << session.Dump();
//   session.SendKeys({"F1"});
//   session.SendText("MÜLLER");
//   EXPECT_EQ(session.CellAt(10, 10).style.bg, 1);
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kDefaultTimeout = 20s;

struct TmuxOptions {
  int width = 80;
  int height = 25;
  std::string term = "xterm-256color";  // TERM inside the pane
  std::vector<std::string> env;         // "NAME=value" for the program
  std::string directory;                // its working directory; empty = ours
};

// The look of one cell as tmux keeps it. Colours are terminal colour
// numbers (0..255; 0..7 black, red, green, yellow, blue, magenta, cyan,
// white, 8..15 their bright forms); -1 is the terminal's default.
struct CellStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool dim = false;
  bool italic = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

struct StyledCell {
  std::string glyph = " ";  // UTF-8
  CellStyle style;
};

class TmuxSession {
 public:
  // Starts `command` (the program and its arguments, run directly, without
  // a shell). Throws std::runtime_error when tmux cannot start it.
  explicit TmuxSession(const std::vector<std::string>& command, const TmuxOptions& options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by their tmux names: "F1", "C-Home", "M-a", "BTab", "Escape",
  // "Enter", "PPage", "C-q", or a single character.
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it stands (UTF-8), with no key names.
  void SendText(std::string_view text);

  // The pane as text: one string per row, trailing blanks dropped.
  std::vector<std::string> Rows();
  std::string Row(int row);  // from 1; empty beyond the pane
  // The pane with the look of every cell; rows and columns from 1.
  std::vector<std::vector<StyledCell>> StyledRows();
  StyledCell CellAt(int col, int row);

  // A tmux format about the pane, such as "#{cursor_x}" or "#{alternate_on}".
  std::string Query(std::string_view format);
  void Resize(int width, int height);
  // Closes the pane's terminal: the program gets a hang-up.
  void KillPane();
  // From now on every byte the program writes to its terminal is appended to
  // `file`, so a test can see what reached the terminal however briefly it
  // stood on the screen.
  void RecordOutput(const std::string& file);

  // Polls until the text shows anywhere in the pane (or on one row).
  bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool WaitForRow(int row, std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kDefaultTimeout);

  // The pane's rows, numbered, for failure messages.
  std::string Dump();

 private:
  std::string Tmux(std::vector<std::string> args, bool check = true);

  std::string socket_;
  std::string directory_;
  std::string config_;
  std::string target_;
};

// Polls `done` every 50 ms until it is true or the time is up.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = kDefaultTimeout);

// Runs a program (no shell) with standard input from /dev/null and returns
// its exit status and what it wrote to standard output and error.
struct ProcessResult {
  int status = -1;  // exit code, or 128 + signal
  std::string output;
};
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_env = {});

// Parses `capture-pane -e -p` output (SGR sequences between the glyphs; the
// line-drawing set between SO and SI, shown as its glyphs).
std::vector<std::vector<StyledCell>> ParseStyledCapture(std::string_view capture);

}  // namespace e2e
