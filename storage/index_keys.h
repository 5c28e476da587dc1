// Keys of the B-tree index files.
//
// A key is stored as key-length bytes. Its type fixes how keys compare:
//   1 unsigned 8-bit, 2 signed 8-bit, 3 signed 16-bit, 4 signed 32-bit,
//   5 unsigned 16-bit: numbers, little-endian, compared by value;
//   6 and 12 strings: a length byte and up to key length - 1 characters,
//     compared as unsigned bytes over the shorter length, the shorter string
//     being less when one is a prefix of the other;
//   7 a 6-byte real: byte 0 the exponent biased by 129 (0 = zero), bytes 1
//     to 5 the mantissa least significant first, sign in the top bit of 5.
// Only the length byte and the characters of a string key count; the bytes
// after them (copied from the caller's key variable) do not. A length byte
// above key length - 1 counts as key length - 1, so a comparison never reads
// beyond the key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

inline constexpr std::uint8_t kKeyUnsigned8 = 1;
inline constexpr std::uint8_t kKeySigned8 = 2;
inline constexpr std::uint8_t kKeySigned16 = 3;
inline constexpr std::uint8_t kKeySigned32 = 4;
inline constexpr std::uint8_t kKeyUnsigned16 = 5;
inline constexpr std::uint8_t kKeyString = 6;
inline constexpr std::uint8_t kKeyReal48 = 7;
inline constexpr std::uint8_t kKeyString12 = 12;

// The bytes a key of this type needs at least; 0 for a type that is not defined.
int KeyTypeWidth(std::uint8_t key_type);

// Less than 0, 0 or greater than 0, as a is less than, equal to or greater
// than b. REQUIRES: both hold key_length bytes; key_length >= KeyTypeWidth.
int CompareKeys(std::uint8_t key_type, int key_length, const std::uint8_t* a, const std::uint8_t* b);

// CompareKeys for string keys (types 6 and 12), inline for the tree's searches.
inline int CompareStringKeys(int key_length, const std::uint8_t* a, const std::uint8_t* b) {
  int limit = key_length - 1;
  int la = a[0] < limit ? a[0] : limit;
  int lb = b[0] < limit ? b[0] : limit;
  int common = la < lb ? la : lb;
  for (int i = 1; i <= common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// The characters of a key read as a string (any type).
std::string_view KeyCharacters(int key_length, const std::uint8_t* key);

// A string key of key_length bytes: the length byte, the text (cut to
// key_length - 1 characters), zeros after it.
std::vector<std::uint8_t> StringKey(std::string_view text, int key_length);

// The value of a 6-byte real.
double Real48Value(const std::uint8_t* bytes);

// A key as readable text: numbers in decimal, strings in double quotes with
// bytes outside printable ASCII (and the quote and backslash) as \xNN.
std::string KeyText(std::uint8_t key_type, int key_length, const std::uint8_t* key);

}  // namespace storage
