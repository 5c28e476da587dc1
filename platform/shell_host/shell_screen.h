// The shell's screen as the terminal shows it, kept in a terminal emulator
// (libvterm) fed with everything the shell writes, so that it can be drawn
// again exactly after a pop-up has covered it.
//
// Redraw gives the bytes that put the screen back on a terminal of the same
// size that understands the xterm sequences (every terminal the program runs
// in does): the normal or the alternate screen as the shell left it, each
// cell's character, colours and attributes, the modes the programs in the
// shell had set (terminal_modes.h), the cursor where it stood, shown or
// hidden, a wrap pending at the right margin (the last character written
// there, so that the next one goes to the next line), and the colours the
// shell was writing with. Control characters never come out of a cell: a
// cell holds only what was drawn in it.
//
// CopyToVideo puts 80 x 25 of it into the program's screen cells in code
// page 437 and PC colours, so that a pop-up appears over the shell's screen
// (the swap message on the last row, the screen the card browser gives back
// when it closes): the middle of a larger screen, where the terminal host
// shows the program's, the margin taking the desktop's colour meanwhile;
// the top left of a smaller one.
//
// Answers that the shell's output asks of a terminal (cursor position,
// device attributes) are given by the real terminal, which sees the same
// bytes; the emulator's own answers are dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/shell_host/terminal_modes.h"
#include "platform/video.h"

namespace platform {

class ShellScreen {
 public:
  ShellScreen(int rows, int cols);
  ~ShellScreen();
  ShellScreen(const ShellScreen&) = delete;
  ShellScreen& operator=(const ShellScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);
  int rows() const;
  int cols() const;

  std::string Redraw() const;
  void CopyToVideo(VideoState& video) const;

  // The cursor (from 1), the alternate screen.
  int cursor_row() const;
  int cursor_col() const;
  bool alternate() const;
  bool cursor_visible() const;
  bool wrap_pending() const;
  const TerminalModes& modes() const { return modes_; }

  struct State;

 private:
  std::unique_ptr<State> state_;
  TerminalModes modes_;
};

// A code page 437 byte for a character of the shell's screen: the byte
// itself when the code page has it, a blank for nothing or a blank, a
// question mark otherwise.
std::uint8_t ShellCharToCp437(char32_t c);

}  // namespace platform
