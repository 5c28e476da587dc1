#include "platform/terminal/terminal_keys.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {
namespace {

struct NamedKey {
  std::string_view name;
  int code;
};

// Function keys by their ncurses names. Terminals differ in which name they
// give Home and End (xterm: KEY_HOME/KEY_END, screen: KEY_FIND/KEY_SELECT,
// keypad: KEY_A1/KEY_C1), so every spelling is listed. The modified keys have
// no fixed ncurses code; they come with the terminfo names of xterm-style
// terminals (5 = Ctrl).
constexpr std::array kNamedKeys = {
    NamedKey{"KEY_F(1)", keys::kF1},
    NamedKey{"KEY_F(2)", keys::kF2},
    NamedKey{"KEY_F(3)", keys::kF3},
    NamedKey{"KEY_F(4)", keys::kF4},
    NamedKey{"KEY_F(5)", keys::kF5},
    NamedKey{"KEY_F(6)", keys::kF6},
    NamedKey{"KEY_F(7)", keys::kF7},
    NamedKey{"KEY_F(8)", keys::kF8},
    NamedKey{"KEY_F(9)", keys::kF9},
    NamedKey{"KEY_F(10)", keys::kF10},
    NamedKey{"KEY_UP", keys::kUp},
    NamedKey{"KEY_DOWN", keys::kDown},
    NamedKey{"KEY_LEFT", keys::kLeft},
    NamedKey{"KEY_RIGHT", keys::kRight},
    NamedKey{"KEY_HOME", keys::kHome},
    NamedKey{"KEY_FIND", keys::kHome},
    NamedKey{"KEY_A1", keys::kHome},
    NamedKey{"KEY_END", keys::kEnd},
    NamedKey{"KEY_SELECT", keys::kEnd},
    NamedKey{"KEY_C1", keys::kEnd},
    NamedKey{"KEY_PPAGE", keys::kPgUp},
    NamedKey{"KEY_A3", keys::kPgUp},
    NamedKey{"KEY_NPAGE", keys::kPgDn},
    NamedKey{"KEY_C3", keys::kPgDn},
    NamedKey{"KEY_IC", keys::kIns},
    NamedKey{"KEY_DC", keys::kDel},
    NamedKey{"KEY_BTAB", keys::kShiftTab},
    NamedKey{"KEY_ENTER", keys::kEnter},
    NamedKey{"KEY_BACKSPACE", keys::kBackspace},
    NamedKey{"kHOM5", keys::kCtrlHome},
    NamedKey{"kEND5", keys::kCtrlEnd},
    NamedKey{"kLFT5", keys::kCtrlLeft},
    NamedKey{"kRIT5", keys::kCtrlRight},
    NamedKey{"kNXT5", keys::kCtrlPgDn},
};

// Key sequences after the Esc, for terminals that send what their terminal
// description does not list.
constexpr std::array kSequences = {
    NamedKey{"[A", keys::kUp},          NamedKey{"[B", keys::kDown},
    NamedKey{"[C", keys::kRight},       NamedKey{"[D", keys::kLeft},
    NamedKey{"OA", keys::kUp},          NamedKey{"OB", keys::kDown},
    NamedKey{"OC", keys::kRight},       NamedKey{"OD", keys::kLeft},
    NamedKey{"[H", keys::kHome},        NamedKey{"[F", keys::kEnd},
    NamedKey{"OH", keys::kHome},        NamedKey{"OF", keys::kEnd},
    NamedKey{"[1~", keys::kHome},       NamedKey{"[4~", keys::kEnd},
    NamedKey{"[7~", keys::kHome},       NamedKey{"[8~", keys::kEnd},
    NamedKey{"[2~", keys::kIns},        NamedKey{"[3~", keys::kDel},
    NamedKey{"[5~", keys::kPgUp},       NamedKey{"[6~", keys::kPgDn},
    NamedKey{"OP", keys::kF1},          NamedKey{"OQ", keys::kF2},
    NamedKey{"OR", keys::kF3},          NamedKey{"OS", keys::kF4},
    NamedKey{"[11~", keys::kF1},        NamedKey{"[12~", keys::kF2},
    NamedKey{"[13~", keys::kF3},        NamedKey{"[14~", keys::kF4},
    NamedKey{"[[A", keys::kF1},         NamedKey{"[[B", keys::kF2},
    NamedKey{"[[C", keys::kF3},         NamedKey{"[[D", keys::kF4},
    NamedKey{"[[E", keys::kF5},         NamedKey{"[15~", keys::kF5},
    NamedKey{"[17~", keys::kF6},        NamedKey{"[18~", keys::kF7},
    NamedKey{"[19~", keys::kF8},        NamedKey{"[20~", keys::kF9},
    NamedKey{"[21~", keys::kF10},       NamedKey{"[Z", keys::kShiftTab},
    NamedKey{"[1;5H", keys::kCtrlHome}, NamedKey{"[1;5F", keys::kCtrlEnd},
    NamedKey{"[1;5D", keys::kCtrlLeft}, NamedKey{"[1;5C", keys::kCtrlRight},
    NamedKey{"[6;5~", keys::kCtrlPgDn}, NamedKey{"[7^", keys::kCtrlHome},
    NamedKey{"[8^", keys::kCtrlEnd},    NamedKey{"Od", keys::kCtrlLeft},
    NamedKey{"Oc", keys::kCtrlRight},   NamedKey{"[6^", keys::kCtrlPgDn},
};

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int CharCode(char32_t c) {
  if (c == '\r' || c == '\n') return keys::kEnter;
  if (c == 127 || c == 8) return keys::kBackspace;
  if (c == 0) return -1;                     // Ctrl+Space: the PC has no such key
  if (c <= 126) return static_cast<int>(c);  // Ctrl+letters, Tab, Esc, ASCII
  const int byte = UnicodeToCp437(c);
  if (byte >= 0) return keys::KeyForByte(static_cast<std::uint8_t>(byte));
  // A letter the code page lacks is typed as its plain letter (L stroke as
  // L), as the imports store it; what has no one-letter form is refused.
  const char* plain = PlainForm(c);
  if (plain != nullptr && plain[0] != '\0' && plain[1] == '\0') return static_cast<unsigned char>(plain[0]);
  return keys::kRefusedChar;
}

int MouseCode(TerminalMouse mouse) {
  switch (mouse) {
    case TerminalMouse::kLeftPress:
      return keys::kMouseLeftButton;
    case TerminalMouse::kRightPress:
      return keys::kMouseRightButton;
    case TerminalMouse::kWheelUp:
      return keys::kMouseUp;
    case TerminalMouse::kWheelDown:
      return keys::kMouseDown;
    case TerminalMouse::kOther:
      break;
  }
  return -1;
}

template <std::size_t N>
int Lookup(const std::array<NamedKey, N>& table, std::string_view name) {
  for (const NamedKey& key : table) {
    if (key.name == name) return key.code;
  }
  return -1;
}

bool CharAt(std::span<const TerminalInput> pending, std::size_t i, char32_t lo, char32_t hi) {
  return i < pending.size() && pending[i].kind == TerminalInput::Kind::kChar && pending[i].ch >= lo &&
         pending[i].ch <= hi;
}

// pending[0] is an Esc.
DecodedKey DecodeEscape(std::span<const TerminalInput> pending) {
  constexpr DecodedKey kLoneEsc{keys::kEsc, 1};
  if (pending.size() < 2 || pending[1].kind != TerminalInput::Kind::kChar) return kLoneEsc;
  const char32_t second = pending[1].ch;
  std::string sequence(1, static_cast<char>(second));
  if (second == '[') {
    // Parameters and intermediates (20h..3Fh), then one final byte (40h..7Eh);
    // the Linux console's F1..F5 put a second "[" in front of the final.
    std::size_t i = 2;
    if (CharAt(pending, i, '[', '[') && CharAt(pending, i + 1, 0x40, 0x7E)) {
      sequence += '[';
      ++i;
    }
    while (CharAt(pending, i, 0x20, 0x3F)) sequence += static_cast<char>(pending[i++].ch);
    if (CharAt(pending, i, 0x40, 0x7E)) {
      sequence += static_cast<char>(pending[i].ch);
      return {Lookup(kSequences, sequence), i + 1};
    }
    if (i > 2) return {-1, i};  // a broken sequence is not text
    return kLoneEsc;
  }
  if (second == 'O' && CharAt(pending, 2, 0x40, 0x7E)) {
    sequence += static_cast<char>(pending[2].ch);
    return {Lookup(kSequences, sequence), 3};
  }
  if (IsLetter(second)) return {keys::Alt(static_cast<char>(second)), 2};
  return kLoneEsc;
}

}  // namespace

bool IsTerminalEsc(const TerminalInput& input) {
  return input.kind == TerminalInput::Kind::kChar && input.ch == 27;
}

DecodedKey DecodeTerminalKey(std::span<const TerminalInput> pending) {
  if (pending.empty()) return {};
  const TerminalInput& first = pending[0];
  switch (first.kind) {
    case TerminalInput::Kind::kChar:
      if (IsTerminalEsc(first)) return DecodeEscape(pending);
      return {CharCode(first.ch), 1};
    case TerminalInput::Kind::kKey:
      return {Lookup(kNamedKeys, first.key), 1};
    case TerminalInput::Kind::kMouse:
      return {MouseCode(first.mouse), 1, first.x, first.y};
  }
  return {-1, 1};
}

}  // namespace platform
