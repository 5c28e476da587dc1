#include "platform/shell_host/pc_keys.h"

#include <array>
#include <vector>

namespace platform {
namespace {

constexpr char kEsc = '\x1b';

constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanBackspace = 0x0E;
constexpr std::uint8_t kScanTab = 0x0F;
constexpr std::uint8_t kScanEnter = 0x1C;
constexpr std::uint8_t kScanSpace = 0x39;
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF11 = 0x57;
constexpr std::uint8_t kScanF12 = 0x58;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanPad5 = 0x4C;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;
constexpr std::uint8_t kScanIns = 0x52;
constexpr std::uint8_t kScanDel = 0x53;

struct CharKey {
  std::uint8_t scan = 0;
  bool shifted = false;
};

// The US layout: the key of every printable ASCII character.
constexpr std::array<CharKey, 128> MakeCharKeys() {
  std::array<CharKey, 128> keys{};
  const auto row = [&keys](std::string_view plain, std::string_view upper, std::uint8_t first) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      keys[static_cast<unsigned char>(plain[i])] = {static_cast<std::uint8_t>(first + i), false};
      keys[static_cast<unsigned char>(upper[i])] = {static_cast<std::uint8_t>(first + i), true};
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  keys[' '] = {kScanSpace, false};
  return keys;
}
constexpr std::array<CharKey, 128> kCharKeys = MakeCharKeys();

// The character of a key, unshifted or shifted (0 when it has none).
char CharOf(std::uint8_t scan, bool shifted) {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (kCharKeys[c].scan == scan && kCharKeys[c].shifted == shifted) return static_cast<char>(c);
  }
  return 0;
}

std::optional<PcKey> CharKeyOf(char32_t c) {
  if (c < 0x20 || c >= 0x7F || kCharKeys[c].scan == 0) return std::nullopt;
  return PcKey{kCharKeys[c].scan, kCharKeys[c].shifted ? kPcLeftShift : std::uint8_t{0}};
}

// A control byte as the key that sends it.
std::optional<PcKey> ControlKey(unsigned char b) {
  switch (b) {
    case 0x00:
      return PcKey{kScanSpace, kPcCtrl};
    case 0x09:
      return PcKey{kScanTab, 0};
    case 0x0D:
      return PcKey{kScanEnter, 0};
    case 0x1B:
      return PcKey{kScanEsc, 0};
    case 0x1C:
      return PcKey{0x2B, kPcCtrl};
    case 0x1D:
      return PcKey{0x1B, kPcCtrl};
    case 0x1E:
      return PcKey{0x07, kPcCtrl};
    case 0x1F:
      return PcKey{0x0C, kPcCtrl};
    case 0x7F:
      return PcKey{kScanBackspace, 0};
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) return PcKey{kCharKeys['a' + b - 1].scan, kPcCtrl};
  return std::nullopt;
}

// The PC shift state of an xterm modifier parameter (1 + Shift 1, Alt 2,
// Ctrl 4, Meta 8).
std::uint8_t ShiftOfModifier(long m) {
  if (m < 2) return 0;
  const long bits = m - 1;
  std::uint8_t shift = 0;
  if (bits & 1) shift |= kPcLeftShift;
  if (bits & (2 | 8)) shift |= kPcAlt;
  if (bits & 4) shift |= kPcCtrl;
  return shift;
}

long ModifierOfShift(std::uint8_t shift) {
  long m = 1;
  if (shift & (kPcLeftShift | kPcRightShift)) m += 1;
  if (shift & kPcAlt) m += 2;
  if (shift & kPcCtrl) m += 4;
  return m;
}

// A key given by its character and modifiers (the keyboard protocols that
// report every key).
std::optional<PcKey> CodedKey(long code, long modifier) {
  const std::uint8_t shift = ShiftOfModifier(modifier);
  std::optional<PcKey> key;
  switch (code) {
    case 9:
      key = PcKey{kScanTab, 0};
      break;
    case 13:
      key = PcKey{kScanEnter, 0};
      break;
    case 27:
      key = PcKey{kScanEsc, 0};
      break;
    case 127:
    case 8:
      key = PcKey{kScanBackspace, 0};
      break;
    default:
      key = CharKeyOf(static_cast<char32_t>(code));
      break;
  }
  if (!key) return std::nullopt;
  key->shift = static_cast<std::uint8_t>(key->shift | shift);
  return key;
}

// The key of "Esc [ n ~".
std::uint8_t TildeKey(long n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanIns;
    case 3:
      return kScanDel;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPgUp;
    case 6:
      return kScanPgDn;
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(kScanF1 + n - 11);
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(kScanF1 + 5 + n - 17);
  return 0;
}

// The key of a final letter (cursor keys, Home, End, F1..F4).
std::uint8_t LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'E':
      return kScanPad5;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(kScanF1 + final_byte - 'P');
    default:
      return 0;
  }
}

// The keys of the numeric keypad in application mode ("Esc O" + letter).
std::optional<PcKey> KeypadKey(char c) {
  switch (c) {
    case 'M':
      return PcKey{kScanEnter, 0};
    case 'j':
      return PcKey{0x37, 0};
    case 'k':
      return PcKey{0x4E, 0};
    case 'm':
      return PcKey{0x4A, 0};
    case 'n':
      return PcKey{kScanDel, 0};
    case 'o':
      return PcKey{0x35, 0};
    default:
      break;
  }
  constexpr std::uint8_t kDigits[] = {kScanIns,  kScanEnd,   kScanDown, kScanPgDn, kScanLeft,
                                      kScanPad5, kScanRight, kScanHome, kScanUp,   kScanPgUp};
  if (c >= 'p' && c <= 'y') return PcKey{kDigits[c - 'p'], 0};
  return std::nullopt;
}

// How long the UTF-8 character that begins with this byte is (1 for a byte
// that begins none).
std::size_t Utf8Length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

struct Csi {
  bool complete = false;
  std::size_t length = 0;  // through the final byte
  char leader = 0;         // '<', '=', '>' or '?' right after "Esc ["
  std::vector<long> params;
  bool intermediates = false;
  char final_byte = 0;
};

// "Esc [" and what follows, from `at` (just past the "[").
Csi ReadCsi(std::string_view in, std::size_t at) {
  Csi csi;
  std::size_t i = at;
  if (i < in.size() && in[i] >= 0x3C && in[i] <= 0x3F) csi.leader = in[i++];
  long value = -1;
  for (; i < in.size(); ++i) {
    const char c = in[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1000000) value = 1000000;
    } else if (c == ';' || c == ':') {
      csi.params.push_back(value);
      value = -1;
    } else if (c >= 0x20 && c <= 0x2F) {
      csi.intermediates = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      csi.params.push_back(value);
      csi.complete = true;
      csi.final_byte = c;
      csi.length = i + 1;
      return csi;
    } else {
      // Not a sequence after all: it ends before this byte.
      csi.length = i;
      return csi;
    }
  }
  csi.length = in.size();
  return csi;
}

long Param(const Csi& csi, std::size_t i, long missing) {
  return i < csi.params.size() && csi.params[i] >= 0 ? csi.params[i] : missing;
}

std::optional<PcKey> CsiKey(const Csi& csi) {
  if (csi.intermediates) return std::nullopt;
  if (csi.leader != 0) return std::nullopt;  // mouse reports and private answers
  const char f = csi.final_byte;
  if (f == 'Z') return PcKey{kScanTab, kPcLeftShift};
  if (f == '~') {
    const long n = Param(csi, 0, 0);
    if (n == 27) return CodedKey(Param(csi, 2, 0), Param(csi, 1, 1));
    const std::uint8_t scan = TildeKey(n);
    if (scan == 0) return std::nullopt;
    return PcKey{scan, ShiftOfModifier(Param(csi, 1, 1))};
  }
  if (f == 'u') return CodedKey(Param(csi, 0, 0), Param(csi, 1, 1));
  if (f == 'I' || f == 'O') return std::nullopt;  // focus in and out
  const std::uint8_t scan = LetterKey(f);
  if (scan == 0) return std::nullopt;
  return PcKey{scan, ShiftOfModifier(Param(csi, 1, 1))};
}

TypedKey WithAlt(TypedKey inner, std::size_t prefix) {
  inner.length += prefix;
  if (inner.key) inner.key->shift = static_cast<std::uint8_t>(inner.key->shift | kPcAlt);
  return inner;
}

// A sequence that starts with Esc, `in` beginning at that Esc.
TypedKey DecodeEscape(std::string_view in, bool more) {
  if (in.size() == 1) return more ? TypedKey{0, {}} : TypedKey{1, PcKey{kScanEsc, 0}};
  const char second = in[1];
  if (second == '[') {
    // The Linux console's F1..F5: "Esc [ [ A" to "Esc [ [ E".
    if (in.size() >= 3 && in[2] == '[') {
      if (in.size() == 3) return more ? TypedKey{0, {}} : TypedKey{3, {}};
      if (in[3] >= 'A' && in[3] <= 'E')
        return {4, PcKey{static_cast<std::uint8_t>(kScanF1 + in[3] - 'A'), 0}};
      return {4, {}};
    }
    // The X10 mouse report: "Esc [ M" and three bytes.
    if (in.size() >= 3 && in[2] == 'M') {
      if (in.size() < 6) return more ? TypedKey{0, {}} : TypedKey{in.size(), {}};
      return {6, {}};
    }
    const Csi csi = ReadCsi(in, 2);
    if (!csi.complete) {
      if (csi.length == in.size() && more) return {0, {}};
      // "Esc [" followed by nothing that makes a sequence: Alt with "[".
      if (csi.length == 2) return WithAlt({1, CharKeyOf('[')}, 1);
      return {csi.length, {}};
    }
    return {csi.length, CsiKey(csi)};
  }
  if (second == 'O') {
    if (in.size() == 2) return more ? TypedKey{0, {}} : TypedKey{2, WithAlt({1, CharKeyOf('O')}, 1).key};
    const char c = in[2];
    if (const std::uint8_t scan = LetterKey(c); scan != 0) return {3, PcKey{scan, 0}};
    if (const std::optional<PcKey> pad = KeypadKey(c)) return {3, pad};
    return {3, {}};
  }
  if (second == kEsc) {
    // Esc Esc [ ... and Esc Esc O ...: Alt with a key of its own sequence.
    if (in.size() == 2) return more ? TypedKey{0, {}} : TypedKey{2, PcKey{kScanEsc, kPcAlt}};
    if (in[2] == '[' || in[2] == 'O') {
      const TypedKey inner = DecodeEscape(in.substr(1), more);
      if (inner.length == 0) return inner;
      if (inner.key) return WithAlt(inner, 1);
    }
    return {2, PcKey{kScanEsc, kPcAlt}};
  }
  // Alt with a single-byte key.
  const unsigned char b = static_cast<unsigned char>(second);
  if (b < 0x20 || b == 0x7F) return WithAlt({1, ControlKey(b)}, 1);
  if (b < 0x7F) return WithAlt({1, CharKeyOf(b)}, 1);
  // Alt with a character beyond ASCII: no key of the PC's.
  const std::size_t n = Utf8Length(b);
  if (in.size() < 1 + n) return more ? TypedKey{0, {}} : TypedKey{in.size(), {}};
  return {1 + n, {}};
}

}  // namespace

TypedKey DecodeTypedKey(std::string_view in, bool more) {
  if (in.empty()) return {};
  const unsigned char b = static_cast<unsigned char>(in[0]);
  if (b == 0x1B) return DecodeEscape(in, more);
  if (b < 0x20 || b == 0x7F) return {1, ControlKey(b)};
  if (b < 0x7F) return {1, CharKeyOf(b)};
  const std::size_t n = Utf8Length(b);
  if (n > 1 && in.size() < n) return more ? TypedKey{0, {}} : TypedKey{in.size(), {}};
  return {n, {}};
}

std::optional<std::string> TerminalSequence(PcKey key) {
  if (key.shift & 0xF0) return std::nullopt;
  const bool shift = (key.shift & (kPcLeftShift | kPcRightShift)) != 0;
  const bool ctrl = (key.shift & kPcCtrl) != 0;
  const bool alt = (key.shift & kPcAlt) != 0;
  const std::string alt_prefix = alt ? std::string(1, kEsc) : std::string();
  const long modifier = ModifierOfShift(key.shift);
  const std::string mod_text = modifier > 1 ? ";" + std::to_string(modifier) : std::string();

  // Cursor and editing keys, function keys.
  const auto csi_letter = [&](char f) {
    return std::string("\x1b[") + (modifier > 1 ? "1" + mod_text : "") + f;
  };
  const auto csi_tilde = [&](int n) { return "\x1b[" + std::to_string(n) + mod_text + "~"; };
  switch (key.scan) {
    case kScanUp:
      return csi_letter('A');
    case kScanDown:
      return csi_letter('B');
    case kScanRight:
      return csi_letter('C');
    case kScanLeft:
      return csi_letter('D');
    case kScanHome:
      return csi_letter('H');
    case kScanEnd:
      return csi_letter('F');
    case kScanIns:
      return csi_tilde(2);
    case kScanDel:
      return csi_tilde(3);
    case kScanPgUp:
      return csi_tilde(5);
    case kScanPgDn:
      return csi_tilde(6);
    case kScanF11:
      return csi_tilde(23);
    case kScanF12:
      return csi_tilde(24);
    default:
      break;
  }
  if (key.scan >= kScanF1 && key.scan < kScanF1 + 4) {
    const char f = static_cast<char>('P' + key.scan - kScanF1);
    return modifier > 1 ? csi_letter(f) : std::string("\x1bO") + f;
  }
  if (key.scan >= kScanF1 + 4 && key.scan < kScanF1 + 10) {
    constexpr int kCodes[] = {15, 17, 18, 19, 20, 21};
    return csi_tilde(kCodes[key.scan - kScanF1 - 4]);
  }

  // Keys of one byte, Alt putting Esc in front.
  switch (key.scan) {
    case kScanTab:
      if (ctrl) return std::nullopt;
      return alt_prefix + (shift ? "\x1b[Z" : "\t");
    case kScanEnter:
      if (ctrl || shift) return std::nullopt;
      return alt_prefix + "\r";
    case kScanEsc:
      if (ctrl || shift) return std::nullopt;
      return alt_prefix + "\x1b";
    case kScanBackspace:
      if (ctrl || shift) return std::nullopt;
      return alt_prefix + "\x7f";
    default:
      break;
  }
  if (ctrl) {
    if (shift) return std::nullopt;
    const char letter = CharOf(key.scan, false);
    char control = 0;
    if (letter >= 'a' && letter <= 'z') {
      control = static_cast<char>(letter - 'a' + 1);
      // 09h and 0Dh are Tab and Enter; 1Bh is Esc.
      if (control == 0x09 || control == 0x0D) return std::nullopt;
    } else if (key.scan == kScanSpace) {
      control = 0;
    } else if (letter == '\\' || letter == ']' || letter == '6' || letter == '-') {
      control = letter == '\\' ? 0x1C : letter == ']' ? 0x1D : letter == '6' ? 0x1E : 0x1F;
    } else {
      return std::nullopt;
    }
    return alt_prefix + std::string(1, control);
  }
  const char c = CharOf(key.scan, shift);
  if (c == 0 || (shift && key.scan == kScanSpace)) return std::nullopt;
  return alt_prefix + std::string(1, c);
}

bool TerminalMatches(PcKey typed, PcKey wanted) {
  constexpr std::uint8_t kShifts = kPcLeftShift | kPcRightShift;
  if (typed.scan != wanted.scan) return false;
  if ((typed.shift & ~kShifts) != (wanted.shift & ~kShifts)) return false;
  return ((typed.shift & kShifts) != 0) == ((wanted.shift & kShifts) != 0);
}

}  // namespace platform
