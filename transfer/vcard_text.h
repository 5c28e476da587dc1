// Characters between vCard files and cards.
//
// A vCard file is UTF-8; a card holds code page 437 bytes. On the way in:
//   - a character code page 437 has is stored as its byte;
//   - a combining accent joins the letter before it when the code page has
//     the accented letter ("e" + U+0301 is stored as the byte of "é");
//     otherwise it is dropped and the letter stays;
//   - a Latin letter the code page lacks is stored without its accent or
//     stroke ("Ł" -> "L", "ő" -> "o", "Œ" -> "OE"), and common punctuation
//     as its plain form (curly quotes, dashes, "…" -> "...", "€" -> "EUR");
//   - a line break or tab becomes a blank; zero-width characters, the byte
//     order mark and the soft hyphen are dropped;
//   - every other character, control characters included, becomes "?" and
//     is counted, so the import can say how many it replaced.
// No card byte that comes from a vCard is a control byte (below 32, or 127),
// even though code page 437 draws glyphs for those.
//
// On the way out every byte goes as the character the screen shows for it.
//
// Text that is not valid UTF-8 is read as Windows-1252, the code page of
// older Windows address books (which write vCards without naming a
// character set); ISO-8859-1 text reads the same way.
#pragma once

#include <string>
#include <string_view>

namespace transfer {

// Code page 437 text of UTF-8 `utf8` by the rules above; adds the number of
// characters stored as "?" to `replaced` (a byte that is no part of a valid
// UTF-8 sequence is one of them). With `keep_controls` (comma-delimited
// files, whose control bytes the import has always kept) a control
// character other than a line break or a tab is stored as its byte.
std::string Utf8ToCard(std::string_view utf8, int& replaced, bool keep_controls = false);

// Code page 437 text as UTF-8 for Utf8ToCard with `keep_controls`: every
// byte as the character the code page shows for it, the control bytes
// (below 32, and 127) as themselves, so that the text comes back byte for
// byte.
std::string Cp437TextToUtf8(std::string_view bytes);

// The UTF-8 text of card bytes.
std::string CardToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// Windows-1252 (and ISO-8859-1) text as UTF-8; the five bytes the code page
// leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);

// `text` as valid UTF-8: itself when it is, else read as Windows-1252.
std::string AsUtf8(std::string_view text);

}  // namespace transfer
