// Keys typed in a terminal as the keys of a PC keyboard.
//
// The pop-up host passes what the user types to the shell unchanged and
// tells the simulated PC which key each piece of it was: the key's scan code
// (01h Esc to 58h F12) and the shift state held with it, as the low four bits
// of the BIOS keyboard flags (01h right Shift, 02h left Shift, 04h Ctrl, 08h
// Alt). A terminal cannot tell the two Shift keys apart; a shifted key is
// reported with left Shift (TerminalMatches lets either stand for it).
//
// What an xterm-like terminal sends, and so what DecodeTypedKey reads:
//   printable ASCII           the key of a US keyboard, capitals and the upper
//                             signs with Shift
//   01h..1Ah                  Ctrl with a letter (09h Tab, 0Dh Enter; 08h is
//                             Ctrl+H, 7Fh Backspace), 00h Ctrl+Space,
//                             1Ch..1Fh Ctrl with \ ] 6 -
//   Esc, then a key           Alt with that key (Esc Esc is Alt+Esc)
//   Esc [ ... and Esc O ...   the cursor, editing and function keys, their
//                             modifiers as xterm codes them (";2" Shift, ";3"
//                             Alt, ";5" Ctrl, added up), Esc [ Z Shift+Tab, the
//                             Linux console's Esc [ [ A..E for F1..F5, and the
//                             keyboard protocols that report any key with its
//                             modifiers (Esc [ code ; mod u, Esc [ 27 ; mod ;
//                             code ~)
// Mouse reports, focus and paste markers, other sequences and text beyond
// ASCII are whole pieces that make no key.
//
// Nothing here touches a terminal, so tables of cases can check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint8_t kPcRightShift = 0x01;
inline constexpr std::uint8_t kPcLeftShift = 0x02;
inline constexpr std::uint8_t kPcCtrl = 0x04;
inline constexpr std::uint8_t kPcAlt = 0x08;

struct PcKey {
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
  bool operator==(const PcKey&) const = default;
};

// The key of a hot-key code: the scan code in the low byte, the shift state
// in the high byte.
inline PcKey KeyOfCode(std::uint16_t code) {
  return {static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
}

struct TypedKey {
  std::size_t length = 0;    // bytes of the input it takes; 0: wait for more
  std::optional<PcKey> key;  // none: a piece that makes no key
};

// The piece at the front of `input` (not empty). While `more_may_come`, an
// input that more bytes could still make into a longer key (a lone Esc, an
// unfinished sequence or UTF-8 character) gives length 0; otherwise it is
// taken as it stands (a lone Esc is the Esc key).
TypedKey DecodeTypedKey(std::string_view input, bool more_may_come);

// What an xterm-like terminal sends for the key, in its normal cursor-key
// mode; none when a terminal has no way to send it (a Shift, Ctrl or Alt key
// on its own, Ctrl with most signs, keys of the numeric keypad, a shift
// state with bits 10h..80h, which never matches a hot key).
std::optional<std::string> TerminalSequence(PcKey key);

// Whether a typed key stands for `wanted`: the same scan code, Ctrl and Alt,
// and Shift held (either Shift of `wanted`) exactly when `wanted` holds one.
bool TerminalMatches(PcKey typed, PcKey wanted);

}  // namespace platform
