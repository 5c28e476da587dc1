#include "transfer/vcard_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/cp437.h"

namespace transfer {
namespace {

struct Composition {
  char32_t base;
  char32_t accent;
  char32_t letter;
};

// A letter and a combining accent that code page 437 holds as one letter.
constexpr Composition kCompositions[] = {
    {'A', 0x0308, 0x00C4}, {'A', 0x030A, 0x00C5}, {'C', 0x0327, 0x00C7}, {'E', 0x0301, 0x00C9},
    {'N', 0x0303, 0x00D1}, {'O', 0x0308, 0x00D6}, {'U', 0x0308, 0x00DC}, {'a', 0x0300, 0x00E0},
    {'a', 0x0301, 0x00E1}, {'a', 0x0302, 0x00E2}, {'a', 0x0308, 0x00E4}, {'a', 0x030A, 0x00E5},
    {'c', 0x0327, 0x00E7}, {'e', 0x0300, 0x00E8}, {'e', 0x0301, 0x00E9}, {'e', 0x0302, 0x00EA},
    {'e', 0x0308, 0x00EB}, {'i', 0x0300, 0x00EC}, {'i', 0x0301, 0x00ED}, {'i', 0x0302, 0x00EE},
    {'i', 0x0308, 0x00EF}, {'n', 0x0303, 0x00F1}, {'o', 0x0300, 0x00F2}, {'o', 0x0301, 0x00F3},
    {'o', 0x0302, 0x00F4}, {'o', 0x0308, 0x00F6}, {'u', 0x0300, 0x00F9}, {'u', 0x0301, 0x00FA},
    {'u', 0x0302, 0x00FB}, {'u', 0x0308, 0x00FC}, {'y', 0x0308, 0x00FF},
};

// Windows-1252's characters for bytes 0x80..0x9F (0 where it has none).
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

bool IsCombining(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// Characters that take no place in a card.
bool IsDropped(char32_t c) {
  return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF;
}

std::vector<char32_t> Characters(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = kReplacement;
    const std::size_t length = platform::DecodeUtf8At(utf8, i, c);
    out.push_back(length == 0 ? kReplacement : c);
    i += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace

std::string Utf8ToCard(std::string_view utf8, int& replaced, bool keep_controls) {
  // Printable ASCII is its own code page 437 text.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 32 && c < 127; }))
    return std::string(utf8);
  std::vector<char32_t> chars = Characters(utf8);
  std::string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (IsCombining(c) || IsDropped(c)) continue;  // an accent left over from below
    for (; i + 1 < chars.size() && IsCombining(chars[i + 1]); ++i) {
      for (const Composition& k : kCompositions) {
        if (k.base == c && k.accent == chars[i + 1]) {
          c = k.letter;
          break;
        }
      }
    }
    if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') continue;  // CR LF is one line break
    if (c == '\n' || c == '\r' || (c == '\t' && !keep_controls)) c = ' ';
    if (keep_controls && (c < 32 || c == 127)) {
      out += static_cast<char>(c);
    } else if (const int byte = platform::UnicodeToCp437(c); byte >= 0) {
      out += static_cast<char>(byte);
    } else if (const char* plain = platform::PlainForm(c)) {
      out += plain;
    } else {
      out += '?';
      ++replaced;
    }
  }
  return out;
}

std::string CardToUtf8(std::string_view bytes) { return platform::Cp437StringToUtf8(bytes); }

std::string Cp437TextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 32 || byte == 127) {
      out += ch;
    } else {
      out += platform::Cp437ToUtf8(byte);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  char32_t c;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = platform::DecodeUtf8At(text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    char32_t c = byte;
    if (byte >= 0x80 && byte <= 0x9F)
      c = kWindows1252High[byte - 0x80] ? kWindows1252High[byte - 0x80] : kReplacement;
    platform::AppendUtf8(out, c);
  }
  return out;
}

std::string AsUtf8(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : Windows1252ToUtf8(text);
}

}  // namespace transfer
