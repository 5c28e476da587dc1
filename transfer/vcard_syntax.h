// The value syntax of vCard content lines.
//
// Text values mark four characters with a backslash: "\\" for a backslash,
// "\," for a comma, "\;" for a semicolon and "\n" (or "\N") for a line
// break. Structured values (N, ADR, ORG) hold components split at the
// unescaped semicolons, and a component or a list value (CATEGORIES) holds
// values split at the unescaped commas. A backslash before any other
// character is kept with it, as sloppy writers leave Windows paths and the
// like unescaped.
//
// Lines are folded for the file: no physical line longer than 75 octets
// before its CR LF, each continuation beginning with one blank, and never a
// break inside a UTF-8 sequence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace transfer {

inline constexpr std::size_t kFoldWidth = 75;

// The text with "\" "," ";" and line breaks escaped.
std::string EscapeText(std::string_view text);

// The parts of `value` between unescaped `separator`s, still escaped.
std::vector<std::string> SplitUnescaped(std::string_view value, char separator);

// The text of an escaped value (see above).
std::string UnescapeText(std::string_view value);

// The components of a structured value, each split into its unescaped
// list values: component i, value j is result[i][j].
std::vector<std::vector<std::string>> StructuredValue(std::string_view value);

// The content line folded, with CR LF after every physical line.
std::string FoldLine(std::string_view line);

}  // namespace transfer
