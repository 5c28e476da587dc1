// Writing on the screen cells: text at a position in a colour, clearing,
// filling, and the two centring rules.
//
// Positions are absolute: column 1..80, row 1..25 from the top left; text
// that runs past column 80 is dropped. Text is code page 437 bytes. A colour
// is a PC attribute byte (background x 16 + foreground, bit 7 blink).
// The default writing colours are what WriteText uses without a colour;
// callers switch them (the card side sets them to its label colours).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

constexpr std::uint8_t Attr(int foreground, int background) {
  return static_cast<std::uint8_t>((background & 0x0F) * 16 + (foreground & 0x0F));
}
constexpr int Foreground(std::uint8_t attr) { return attr & 0x0F; }
constexpr int Background(std::uint8_t attr) { return (attr >> 4) & 0x0F; }

void SetDefaultColours(std::uint8_t attr);

void WriteText(int col, int row, std::string_view text, std::uint8_t attr);
void WriteText(int col, int row, std::string_view text);  // default colours

// Columns col1..col2 of row in blanks of that colour.
void ClearRow(int row, int col1, int col2, std::uint8_t attr);
// The rectangle col1..col2 x row1..row2 filled with one character.
void FillArea(int col1, int row1, int col2, int row2, std::uint8_t ch, std::uint8_t attr);

// A text centred on a row starts at column 40 - (length div 2).
int CentredColumn(int length);
// Centred between columns a and b: a + ((b - a + 1) - length) div 2 when the
// text is shorter than b - a + 1, otherwise a.
int CentredColumnBetween(int a, int b, int length);

void WriteCentred(int row, std::string_view text, std::uint8_t attr);
void WriteCentredBetween(int a, int b, int row, std::string_view text, std::uint8_t attr);

}  // namespace console
