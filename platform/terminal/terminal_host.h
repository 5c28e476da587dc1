// The terminal host: shows the 80 x 25 cells on a real terminal through
// ncurses and reads its keys and mouse.
//
// Constructing it takes over the terminal (raw keys, no echo, keypad and
// mouse reporting, the alternate screen, a short Esc delay, colours when the
// terminal has them); destroying it gives the terminal back as it was. A
// safety net restores the terminal also when the program leaves through
// exit() or an unhandled exception. Only one terminal host exists at a time.
//
// On a terminal larger than 80 x 25 the screen stands in its middle, the
// margin around it in one colour; a mouse button's place is told in the
// screen's columns and rows (platform::ClickPlace). In a locale that is not
// UTF-8 the boxes and shades go through the terminal's line-drawing set and
// other glyphs as the locale has them or as plain characters
// (terminal_glyphs.h). A terminal that cannot move its cursor (TERM=dumb)
// is refused as an unknown type is.
//
// Keys typed while the terminal is smaller than 80 x 25 are dropped: the
// screen then shows only a request to enlarge it, so such keys were typed
// blind. Ctrl+Q and Ctrl+C are not dropped but end the program the way a
// termination signal does (the exit handlers run), so the user can leave;
// a host that shows a pop-up makes them leave only the pop-up instead.
//
// main() uses RunWithTerminal:
//
//   int main(int argc, char** argv) {
//     ... banner, program directory, options ...
//     try {
//       return platform::RunWithTerminal([&] { RunBrowser(); return 0; });
//     } catch (const platform::TerminalUnavailable& e) {
//       std::fprintf(stderr, "%s\n", e.what());
//       return 1;
//     }
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

// The terminal cannot be used: standard input or output is not a terminal,
// the terminal type is unknown, or it cannot move its cursor.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TerminalOptions {
  int input_fd = 0;
  int output_fd = 1;
  std::string term;  // terminal type; empty = $TERM
  // The PC attribute of the margin around the screen on a terminal larger
  // than 80 x 25 (blue, as the desktop; a monochrome terminal shows only
  // its intensity).
  std::uint8_t margin_attr = 0x11;
  // What Ctrl+Q and Ctrl+C do while the terminal is too small; empty: raise
  // the termination flag.
  std::function<void()> quit_while_small = {};
};

class TerminalHost final : public Host {
 public:
  // Throws TerminalUnavailable. Installs the termination signals first, so
  // ncurses leaves hang-up, terminate and interrupt to the exit chain, and
  // tells the video whether the program should use its monochrome set.
  explicit TerminalHost(const TerminalOptions& options = {});
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Gives the terminal back now (the destructor does it too); idempotent.
  void Restore();

  void Present(const VideoState& video) override;
  int WaitKey(int timeout_ms) override;
  bool KeyWaiting() override;
  void FlushKeys() override;
  bool InputClosed() override;
  void Sleep(int ms) override;
  std::uint64_t Millis() override;
  DateTime Now() override;
  void Tone(int hz, int ms) override;

  // The ncurses side, kept out of this header (curses.h defines macros).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Installs the termination signals and a terminal host, runs body, and
// returns its exit code: body's result after the exit handlers ran, or the
// code of the ProgramEnd that ended it. When the terminal goes away without
// a hang-up signal (input closed) the exit handlers run and the code is 0.
// The terminal is restored before it returns or throws. Throws
// TerminalUnavailable before body runs when there is no usable terminal.
int RunWithTerminal(const std::function<int()>& body, const TerminalOptions& options = {});

// The lines of the message shown instead of the cells on a terminal smaller
// than 80 x 25, wrapped to `cols` columns.
std::vector<std::string> TooSmallMessage(int cols, int rows);

}  // namespace platform
