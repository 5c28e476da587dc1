#include "storage/index_keys.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "storage/byte_order.h"

namespace storage {
namespace {

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int KeyTypeWidth(std::uint8_t key_type) {
  switch (key_type) {
    case kKeyUnsigned8:
    case kKeySigned8:
    case kKeyString:
    case kKeyString12:
      return 1;
    case kKeySigned16:
    case kKeyUnsigned16:
      return 2;
    case kKeySigned32:
      return 4;
    case kKeyReal48:
      return 6;
    default:
      return 0;
  }
}

std::string_view KeyCharacters(int key_length, const std::uint8_t* key) {
  std::size_t length = std::min<std::size_t>(key[0], key_length > 0 ? key_length - 1u : 0u);
  return std::string_view(reinterpret_cast<const char*>(key + 1), length);
}

double Real48Value(const std::uint8_t* b) {
  if (b[0] == 0) return 0.0;
  // 39 mantissa bits below an implied leading 1.
  std::uint64_t mantissa =
      (static_cast<std::uint64_t>(b[5] & 0x7F) << 32) | (static_cast<std::uint64_t>(b[4]) << 24) |
      (static_cast<std::uint64_t>(b[3]) << 16) | (static_cast<std::uint64_t>(b[2]) << 8) | b[1];
  double value = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -39), b[0] - 129);
  return (b[5] & 0x80) ? -value : value;
}

int CompareKeys(std::uint8_t key_type, int key_length, const std::uint8_t* a, const std::uint8_t* b) {
  assert(key_length >= KeyTypeWidth(key_type));
  switch (key_type) {
    case kKeyUnsigned8:
      return Order(a[0], b[0]);
    case kKeySigned8:
      return Order(static_cast<std::int8_t>(a[0]), static_cast<std::int8_t>(b[0]));
    case kKeySigned16:
      return Order(GetI16(a), GetI16(b));
    case kKeySigned32:
      return Order(GetI32(a), GetI32(b));
    case kKeyUnsigned16:
      return Order(GetU16(a), GetU16(b));
    case kKeyReal48:
      return Order(Real48Value(a), Real48Value(b));
    default: {
      std::string_view x = KeyCharacters(key_length, a);
      std::string_view y = KeyCharacters(key_length, b);
      std::size_t common = std::min(x.size(), y.size());
      int c = common ? std::memcmp(x.data(), y.data(), common) : 0;
      if (c != 0) return c;
      return Order(x.size(), y.size());
    }
  }
}

std::vector<std::uint8_t> StringKey(std::string_view text, int key_length) {
  std::vector<std::uint8_t> key(static_cast<std::size_t>(std::max(key_length, 1)), 0);
  std::size_t length = std::min<std::size_t>(text.size(), key.size() - 1);
  length = std::min<std::size_t>(length, 255);
  key[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.data(), length, key.data() + 1);
  return key;
}

std::string KeyText(std::uint8_t key_type, int key_length, const std::uint8_t* key) {
  char number[64];
  switch (key_type) {
    case kKeyUnsigned8:
      return std::to_string(key[0]);
    case kKeySigned8:
      return std::to_string(static_cast<std::int8_t>(key[0]));
    case kKeySigned16:
      return std::to_string(GetI16(key));
    case kKeySigned32:
      return std::to_string(GetI32(key));
    case kKeyUnsigned16:
      return std::to_string(GetU16(key));
    case kKeyReal48:
      std::snprintf(number, sizeof number, "%.12g", Real48Value(key));
      return number;
    default: {
      std::string text = "\"";
      for (char c : KeyCharacters(key_length, key)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
          text += c;
        } else {
          std::snprintf(number, sizeof number, "\\x%02X", byte);
          text += number;
        }
      }
      return text + "\"";
    }
  }
}

}  // namespace storage
