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

// The plain ASCII form of a Latin letter or a punctuation mark that code
// page 437 lacks ("L" for L stroke, "o" for o double acute, "EUR" for the
// euro sign: letters lose their accents, strokes and hooks), or nullptr.
const char* PlainForm(char32_t c);

// The length of the valid UTF-8 sequence at text[i] (i < text.size()) and
// its character in `c`; 0 when the bytes there are no valid sequence (an
// overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& c);

// Appends the UTF-8 form of `c` (U+0000..U+10FFFF, no surrogates).
void AppendUtf8(std::string& out, char32_t c);

// A whole byte string as UTF-8 (for screen dumps and messages).
std::string Cp437StringToUtf8(std::string_view bytes);

// The capital of a letter: a..z; c cedilla 87h, u umlaut 81h, e acute 82h,
// a umlaut 84h, a ring 86h, ae 91h, o umlaut 94h, n tilde A4h (to 80h, 9Ah,
// 90h, 8Eh, 8Fh, 92h, 99h, A5h); the Greek sigma E5h and phi EDh (to E4h,
// E8h). A Latin letter whose capital the page lacks becomes its plain
// capital, so that every name is in capitals and found by its plain
// spelling: a circumflex, a grave, a acute to A; e circumflex, e umlaut,
// e grave to E; i umlaut, i circumflex, i grave, i acute to I; o circumflex,
// o grave, o acute to O; u circumflex, u grave, u acute to U; y umlaut to Y.
// Every other byte stays (sharp s and the Greek letters without a capital
// among them). This is the one rule by which the program turns text into
// capitals.
std::uint8_t Cp437Capital(std::uint8_t ch);
// Every byte of the text through Cp437Capital.
std::string Cp437Capitals(std::string_view text);

}  // namespace platform
