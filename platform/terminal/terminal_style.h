// How a cell's attribute byte looks on a terminal.
//
// The PC attribute is background x 16 + foreground, bit 7 blink. A terminal
// with 16 colours shows the bright foregrounds 8..15 as colours; one with 8
// shows them as bold in the base colour; a monochrome one (no colours, or
// NO_COLOR set) shows only intensity, reverse, underline and blink, as a
// monochrome adapter did. Colour numbers here are the terminal's (ANSI order:
// black, red, green, yellow, blue, magenta, cyan, white), not the PC's.
#pragma once

#include <cstdint>

namespace platform {

enum class TerminalPalette { kMono, kEight, kSixteen };

// no_color_env: the value of NO_COLOR, or nullptr when unset.
TerminalPalette ChooseTerminalPalette(bool has_colours, int colours, int colour_pairs,
                                      const char* no_color_env);

struct TerminalStyle {
  int fg = -1;  // terminal colour number; -1 = none (monochrome)
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const TerminalStyle&) const = default;
};

TerminalStyle StyleForAttr(std::uint8_t attr, TerminalPalette palette);

// The terminal colour of a PC colour 0..15 (8..15 only with 16 colours).
int TerminalColour(int pc_colour);

// Colour pair for a style's fg/bg on a colour palette: every combination gets
// its own pair in 1..colour_pairs-1, or, on a terminal with exactly enough
// pairs for all of them, pair 0 (fixed to white on black) serves white on black.
// REQUIRES: palette is not kMono, colour_pairs >= 64 (8 colours) or 128 (16).
int PairForColours(int fg, int bg, TerminalPalette palette, int colour_pairs);

}  // namespace platform
