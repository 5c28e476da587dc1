// Turning what a terminal reports into the program's key codes (keys.h).
//
// The terminal host reads one input at a time from ncurses: a typed Unicode
// character, a function key (named as ncurses names it: "KEY_F(1)",
// "KEY_HOME", or the terminfo name of a modified key such as "kHOM5" for
// Ctrl+Home), or a mouse button. DecodeTerminalKey looks at the inputs read so
// far and says which key code the first of them makes and how many inputs it
// used: Esc followed at once by a letter is Alt+letter and uses two.
//
// A terminal whose key sequences differ from its terminal description (tmux
// sends "Esc [ 1 ~" for Home whatever TERM says) leaves ncurses with a bare
// Esc and the rest of the sequence as characters. The well-known xterm, VT220,
// rxvt and Linux console sequences are decoded from those; any other complete
// sequence is swallowed instead of being typed as text.
//
// Nothing here touches a terminal, so a table of cases can check it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

namespace platform {

enum class TerminalMouse { kLeftPress, kRightPress, kWheelUp, kWheelDown, kOther };

struct TerminalInput {
  enum class Kind { kChar, kKey, kMouse };
  Kind kind = Kind::kChar;
  char32_t ch = 0;                              // kChar: the Unicode character
  std::string key;                              // kKey: the ncurses name of the key
  TerminalMouse mouse = TerminalMouse::kOther;  // kMouse
  int x = -1;                                   // kMouse: the terminal's column and row from 0
  int y = -1;

  static TerminalInput Char(char32_t c) { return {Kind::kChar, c, {}, TerminalMouse::kOther}; }
  static TerminalInput Key(std::string name) {
    return {Kind::kKey, 0, std::move(name), TerminalMouse::kOther};
  }
  static TerminalInput Mouse(TerminalMouse m, int x = -1, int y = -1) {
    return {Kind::kMouse, 0, {}, m, x, y};
  }
};

struct DecodedKey {
  int code = -1;         // the key code, or -1 when the input makes no key
  std::size_t used = 0;  // inputs taken from the front (0 only for none)
  int x = -1;            // a mouse button: where the terminal says it was pressed
  int y = -1;
};

// True for an Esc, which may begin Alt+letter or a key sequence: the reader
// then takes every input that arrived with it before decoding.
bool IsTerminalEsc(const TerminalInput& input);

// Decodes the front of `pending`. An empty span gives {-1, 0}.
DecodedKey DecodeTerminalKey(std::span<const TerminalInput> pending);

}  // namespace platform
