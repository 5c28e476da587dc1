#include "platform/terminal/terminal_glyphs.h"

#include <string_view>

#include "platform/cp437.h"

namespace platform {
namespace {

// Bytes 176..223: the shades, the box lines and the blocks, by the letter of
// the line-drawing set that draws each (double lines as single ones).
constexpr std::string_view kLineDrawing =
    "aaa"                // 176..178 shades
    "xuuukkuxkjjjk"      // 179..191
    "mvwtqntt"           // 192..199
    "mlvwtqnvvwwmmllnn"  // 200..216
    "jl"                 // 217, 218
    "00000";             // 219..223 blocks
static_assert(kLineDrawing.size() == 224 - 176);

// Bytes 0..31, 127 and 128..255 as plain ASCII; 176..223 are only used
// where the line-drawing set is not.
constexpr std::string_view kControlGlyphs = " oo*******oo****><|!PS_|^v><L-^v";
static_assert(kControlGlyphs.size() == 32);
constexpr std::string_view kHighGlyphs =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>"  // 128..175
    "###|++++++|+++++++++-++++++++-+++++++++++++#####"  // 176..223
    "asGpSsutFOOd8fen=+><||/~o..vn2# ";                 // 224..255
static_assert(kHighGlyphs.size() == 128);

}  // namespace

char LineDrawingLetter(std::uint8_t cp437) {
  if (cp437 < 176 || cp437 > 223) return 0;
  return kLineDrawing[static_cast<std::size_t>(cp437 - 176)];
}

char PlainCharacter(std::uint8_t cp437) {
  if (cp437 < 32) return kControlGlyphs[cp437];
  if (cp437 == 127) return '^';
  if (cp437 < 128) return static_cast<char>(cp437);
  return kHighGlyphs[static_cast<std::size_t>(cp437 - 128)];
}

NarrowGlyph NarrowGlyphFor(std::uint8_t cp437, const std::function<bool(char32_t)>& representable) {
  if (const char letter = LineDrawingLetter(cp437); letter != 0) {
    return {static_cast<char32_t>(letter), true};
  }
  const char32_t glyph = Cp437ToUnicode(cp437);
  // Bytes below 32 and 127 are glyphs, never the controls of the same code.
  if (cp437 >= 32 && cp437 != 127 && representable && representable(glyph)) return {glyph, false};
  return {static_cast<char32_t>(static_cast<unsigned char>(PlainCharacter(cp437))), false};
}

}  // namespace platform
