#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

using platform::DecodedKey;
using platform::DecodeTerminalKey;
using platform::TerminalInput;
using platform::TerminalMouse;
namespace keys = platform::keys;

std::vector<TerminalInput> Chars(std::u32string_view text) {
  std::vector<TerminalInput> out;
  for (char32_t c : text) out.push_back(TerminalInput::Char(c));
  return out;
}

struct Case {
  const char* what;
  std::vector<TerminalInput> inputs;
  int code;
  std::size_t used;
};

void ExpectDecoded(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const DecodedKey key = DecodeTerminalKey(c.inputs);
    EXPECT_EQ(key.code, c.code) << c.what;
    EXPECT_EQ(key.used, c.used) << c.what;
  }
}

TEST(TerminalKeys, DecodesWhatNcursesReports) {
  const std::vector<Case> cases = {
      {"letter", Chars(U"a"), 'a', 1},
      {"Ctrl+Q", Chars(U"\x11"), keys::kCtrlQ, 1},
      {"Enter as CR", Chars(U"\r"), keys::kEnter, 1},
      {"Enter as LF", Chars(U"\n"), keys::kEnter, 1},
      {"Backspace as DEL", Chars(U"\x7f"), keys::kBackspace, 1},
      {"Backspace as Ctrl+H", Chars(U"\b"), keys::kBackspace, 1},
      {"Tab", Chars(U"\t"), keys::kTab, 1},
      {"Ctrl+Space makes no key", Chars(std::u32string_view(U"\0", 1)), -1, 1},
      {"U umlaut", Chars(U"\u00dc"), keys::KeyForByte(0x9A), 1},
      {"middle dot", Chars(U"\u00b7"), keys::KeyForByte(250), 1},
      {"L stroke, not in code page 437, is its plain letter", Chars(U"\u0141"), 'L', 1},
      {"o double acute is its plain letter", Chars(U"\u0151"), 'o', 1},
      {"Euro sign has no one-letter form", Chars(U"\u20ac"), keys::kRefusedChar, 1},
      {"a Cyrillic letter has no plain form", Chars(U"\u0416"), keys::kRefusedChar, 1},
      {"C1 control is refused", Chars(U"\u009b"), keys::kRefusedChar, 1},
      {"F1", {TerminalInput::Key("KEY_F(1)")}, keys::kF1, 1},
      {"F10", {TerminalInput::Key("KEY_F(10)")}, keys::kF10, 1},
      {"F11 is not a key of the program", {TerminalInput::Key("KEY_F(11)")}, -1, 1},
      {"Home on xterm", {TerminalInput::Key("KEY_HOME")}, keys::kHome, 1},
      {"Home on screen", {TerminalInput::Key("KEY_FIND")}, keys::kHome, 1},
      {"End on screen", {TerminalInput::Key("KEY_SELECT")}, keys::kEnd, 1},
      {"PgDn", {TerminalInput::Key("KEY_NPAGE")}, keys::kPgDn, 1},
      {"Del", {TerminalInput::Key("KEY_DC")}, keys::kDel, 1},
      {"keypad Enter", {TerminalInput::Key("KEY_ENTER")}, keys::kEnter, 1},
      {"Shift+Tab", {TerminalInput::Key("KEY_BTAB")}, keys::kShiftTab, 1},
      {"Ctrl+Home", {TerminalInput::Key("kHOM5")}, keys::kCtrlHome, 1},
      {"Ctrl+End", {TerminalInput::Key("kEND5")}, keys::kCtrlEnd, 1},
      {"Ctrl+Left", {TerminalInput::Key("kLFT5")}, keys::kCtrlLeft, 1},
      {"Ctrl+Right", {TerminalInput::Key("kRIT5")}, keys::kCtrlRight, 1},
      {"Shift+Up is not a key of the program", {TerminalInput::Key("kUP2")}, -1, 1},
      {"left button", {TerminalInput::Mouse(TerminalMouse::kLeftPress)}, keys::kMouseLeftButton, 1},
      {"right button", {TerminalInput::Mouse(TerminalMouse::kRightPress)}, keys::kMouseRightButton, 1},
      {"wheel up", {TerminalInput::Mouse(TerminalMouse::kWheelUp)}, keys::kMouseUp, 1},
      {"wheel down", {TerminalInput::Mouse(TerminalMouse::kWheelDown)}, keys::kMouseDown, 1},
      {"other mouse event", {TerminalInput::Mouse(TerminalMouse::kOther)}, -1, 1},
  };
  ExpectDecoded(cases);
}

TEST(TerminalKeys, EscapeAloneAltLettersAndSequencesNcursesDidNotKnow) {
  const std::vector<Case> cases = {
      {"lone Esc", Chars(U"\x1b"), keys::kEsc, 1},
      {"Esc then a digit stays two keys",
       Chars(U"\x1b"
             "1"),
       keys::kEsc, 1},
      {"Esc Esc", Chars(U"\x1b\x1b"), keys::kEsc, 1},
      {"Alt+a",
       Chars(U"\x1b"
             "a"),
       keys::Alt('a'), 2},
      {"Alt+Z",
       Chars(U"\x1b"
             "Z"),
       keys::Alt('Z'), 2},
      {"Alt+O alone", Chars(U"\x1bO"), keys::Alt('O'), 2},
      {"Alt+letter leaves what follows",
       Chars(U"\x1b"
             "ab"),
       keys::Alt('a'), 2},
      {"Esc before a function key", {TerminalInput::Char(27), TerminalInput::Key("KEY_F(1)")}, keys::kEsc, 1},
      {"VT220 Home", Chars(U"\x1b[1~"), keys::kHome, 4},
      {"VT220 End", Chars(U"\x1b[4~"), keys::kEnd, 4},
      {"rxvt Home", Chars(U"\x1b[7~"), keys::kHome, 4},
      {"SS3 F1", Chars(U"\x1bOP"), keys::kF1, 3},
      {"Linux console F5", Chars(U"\x1b[[E"), keys::kF5, 4},
      {"F10", Chars(U"\x1b[21~"), keys::kF10, 5},
      {"xterm Ctrl+Home", Chars(U"\x1b[1;5H"), keys::kCtrlHome, 6},
      {"xterm Ctrl+PgDn", Chars(U"\x1b[6;5~"), keys::kCtrlPgDn, 6},
      {"rxvt Ctrl+Right", Chars(U"\x1bOc"), keys::kCtrlRight, 3},
      {"sequence leaves the next key", Chars(U"\x1b[Zx"), keys::kShiftTab, 3},
      {"unknown sequence is swallowed", Chars(U"\x1b[99;9~"), -1, 7},
      {"broken sequence is swallowed", Chars(U"\x1b[12"), -1, 4},
      {"Esc and a lone bracket", Chars(U"\x1b["), keys::kEsc, 1},
  };
  ExpectDecoded(cases);
}

TEST(TerminalKeys, NothingPendingMakesNoKey) {
  const DecodedKey key = DecodeTerminalKey({});
  EXPECT_EQ(key.code, -1);
  EXPECT_EQ(key.used, 0u);
}

}  // namespace
