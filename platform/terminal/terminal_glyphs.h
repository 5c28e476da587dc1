// How a code page 437 byte is drawn on a terminal whose locale is not UTF-8
// (LANG=C on a Latin-1 terminal, say), where its Unicode glyph cannot be
// sent as it is.
//
// Box lines, shades and blocks go through the terminal's line-drawing set
// (the VT100 alternate character set that terminfo calls acsc): single and
// double lines both as its single lines, the three shades as its
// checkerboard, the blocks as its solid block. Every other glyph is sent as
// itself when the locale's character set has it, and otherwise as its
// nearest plain character: a letter without its accent, an arrow as ">",
// the small dot of an empty input position as ".".
//
// Nothing here touches a terminal, so a table of cases can check it.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct NarrowGlyph {
  char32_t ch = ' ';
  bool line_drawing = false;  // ch is the letter of the line-drawing set
  bool operator==(const NarrowGlyph&) const = default;
};

// The letter of the line-drawing set for a box, shade or block byte; 0 for
// every other byte.
char LineDrawingLetter(std::uint8_t cp437);

// A plain ASCII character that stands for the byte's glyph.
char PlainCharacter(std::uint8_t cp437);

// What to send for the byte: the line-drawing letter, else the Unicode glyph
// when `representable` says the locale has it, else the plain character.
NarrowGlyph NarrowGlyphFor(std::uint8_t cp437, const std::function<bool(char32_t)>& representable);

}  // namespace platform
