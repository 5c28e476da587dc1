// Code page 437, the character set of the card data and the screen cells.
//
// Every byte has a visible glyph (0..31 and 127 included), so a data byte is
// always shown as a character and never reaches a terminal as a control
// sequence. Typed text goes the other way: a Unicode character maps to its
// code page 437 byte when the code page has it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character shown for a byte (byte 0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t ch);

// The same as UTF-8 text.
std::string_view Cp437ToUtf8(std::uint8_t ch);

// The byte for a Unicode character, or -1 when code page 437 lacks it.
// Only printable characters map: 32..126 and the characters of 128..255.
int UnicodeToCp437(char32_t c);

// A whole byte string as UTF-8 (for screen dumps and messages).
std::string Cp437StringToUtf8(std::string_view bytes);

}  // namespace platform
