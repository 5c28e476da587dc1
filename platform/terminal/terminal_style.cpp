#include "platform/terminal/terminal_style.h"

namespace platform {
namespace {

constexpr int kPcBlink = 0x80;
constexpr int kPcBright = 0x08;
constexpr int kTerminalWhite = 7;

int ForegroundCount(TerminalPalette palette) { return palette == TerminalPalette::kSixteen ? 16 : 8; }

}  // namespace

TerminalPalette ChooseTerminalPalette(bool has_colours, int colours, int colour_pairs,
                                      const char* no_color_env) {
  if (no_color_env != nullptr && no_color_env[0] != '\0') return TerminalPalette::kMono;
  if (!has_colours) return TerminalPalette::kMono;
  if (colours >= 16 && colour_pairs >= 128) return TerminalPalette::kSixteen;
  if (colours >= 8 && colour_pairs >= 64) return TerminalPalette::kEight;
  return TerminalPalette::kMono;
}

int TerminalColour(int pc_colour) {
  // PC order: black, blue, green, cyan, red, magenta, brown, light grey.
  constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[pc_colour & 7] + (pc_colour & kPcBright);
}

TerminalStyle StyleForAttr(std::uint8_t attr, TerminalPalette palette) {
  TerminalStyle style;
  style.blink = (attr & kPcBlink) != 0;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  switch (palette) {
    case TerminalPalette::kSixteen:
      style.fg = TerminalColour(fg);
      style.bg = TerminalColour(bg);
      break;
    case TerminalPalette::kEight:
      style.fg = TerminalColour(fg & 7);
      style.bg = TerminalColour(bg);
      style.bold = (fg & kPcBright) != 0;
      break;
    case TerminalPalette::kMono:
      // A background lighter than the foreground is the inverse video of 70h;
      // 01h is the monochrome underline.
      style.bold = (fg & kPcBright) != 0;
      style.reverse = bg > (fg & 7);
      style.underline = (attr & 0x77) == 0x01;
      break;
  }
  return style;
}

int PairForColours(int fg, int bg, TerminalPalette palette, int colour_pairs) {
  const int count = ForegroundCount(palette);
  const int n = bg * count + fg;
  if (colour_pairs > 8 * count) return n + 1;
  if (n == 0) return kTerminalWhite;
  if (n == kTerminalWhite) return 0;
  return n;
}

}  // namespace platform
