// The modes a program in the shell has set on the terminal, so that they
// can be set again after a pop-up.
//
// The pop-up's terminal library resets the terminal when it gives it back
// (cursor keys, keypad, mouse reporting, margins, cursor style), while the
// program in the shell (a pager, an editor) still expects its own settings.
// TerminalModes reads the shell's output as it passes, across any split into
// pieces, and keeps:
//   DEC private modes (CSI ? n h / l): 1 cursor keys, 6 origin, 7 autowrap,
//     12 cursor blink, 66 keypad, 1000 1002 1003 1005 1006 1015 mouse,
//     1004 focus, 2004 bracketed paste
//   ANSI modes (CSI n h / l): 4 insert, 20 new line
//   Esc = and Esc > (keypad application and numeric mode)
//   CSI t ; b r (scrolling margins) and CSI n SP q (cursor style)
// Esc c (reset) and CSI ! p (soft reset) put them back to the defaults. The
// screen itself (text, colours, cursor, the alternate screen) is kept by the
// shell screen.
//
// It also follows whether the last character written may have left a wrap
// pending: nothing since it has moved the cursor or changed a cell (colours,
// most mode changes, titles and a bell do neither; controls, cursor
// movements, erasing, restoring the cursor and a reset may). An erase just
// after the last column was written is taken as ending the wrap too, which
// terminals do not do; it is rarer than an erase in the last column.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

class TerminalModes {
 public:
  void Feed(std::string_view bytes);

  // The sequences that set every mode that differs from a terminal's
  // defaults, margins and origin mode last (they move the cursor, so the
  // cursor is placed after them).
  std::string Restore() const;

  bool origin_mode() const { return Private(6); }
  // The top margin (1 = none).
  int top_margin() const { return top_; }
  bool Private(int mode) const;
  bool written_since_move() const { return written_; }

 private:
  enum class State { kGround, kEsc, kEscIntermediate, kCsi, kString, kStringEsc };

  void Reset();
  void Finish(char final_byte);

  State state_ = State::kGround;
  std::string csi_;  // parameters and intermediates of the sequence read so far
  std::map<int, bool> private_;
  std::map<int, bool> ansi_;
  bool keypad_app_ = false;
  int top_ = 1;
  int bottom_ = 0;  // 0: the last row
  int cursor_style_ = -1;
  bool written_ = false;
};

}  // namespace platform
