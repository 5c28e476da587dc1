/*
 * Escapes and takes apart property values, and folds lines for output. A value must be split while
 * still escaped and its pieces unescaped afterwards, as StructuredValue does; the other way round,
 * an escaped ";" would become a separator. FoldLine looks only at bytes and widths, not at
 * escapes.
 */
#include "transfer/vcard_syntax.h"

namespace transfer {

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ',':
        out += "\\,";
        break;
      case ';':
        out += "\\;";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitUnescaped(std::string_view value, char separator) {
  // Starting with one part means an empty value gives one empty string, not none.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The pair is copied with its backslash, so "a\,b,c" split at "," gives "a\,b" and "c", ready
    // for UnescapeText.
    if (c == '\\' && i + 1 < value.size()) {
      parts.back() += c;
      parts.back() += value[++i];
    } else if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string UnescapeText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // A backslash that ends the value stands for itself; an unknown pair below keeps both
    // characters.
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case '\\':
      case ',':
      case ';':
        out += next;
        break;
      case 'n':
      case 'N':
        out += '\n';
        break;
      default:
        out += c;
        out += next;
    }
  }
  return out;
}

// "Doe;;A,B" gives {Doe}, {""} and {A, B}: an empty component still holds one empty value.
std::vector<std::vector<std::string>> StructuredValue(std::string_view value) {
  std::vector<std::vector<std::string>> components;
  for (const std::string& component : SplitUnescaped(value, ';')) {
    std::vector<std::string>& values = components.emplace_back();
    for (const std::string& part : SplitUnescaped(component, ',')) values.push_back(UnescapeText(part));
  }
  return components;
}

std::string FoldLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 64 * 3 + 2);
  std::size_t width = kFoldWidth;  // the first line has no leading blank
  while (line.size() > width) {
    // If a two-byte character straddles the width, cut drops by one and the whole character moves
    // to the next line.
    std::size_t cut = width;
    // Back up to the first byte of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = width;  // not UTF-8 after all: cut where the width ends
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    // The leading blank takes one byte of each later line's width.
    width = kFoldWidth - 1;
  }
  out.append(line);
  out += "\r\n";
  return out;
}

}  // namespace transfer
