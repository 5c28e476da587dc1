#include "resident/pc/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

constexpr std::uint32_t kMask = kMemorySize - 1;

}  // namespace

Memory::Memory() : bytes_(kMemorySize, 0) {}

std::uint16_t Memory::Word(std::uint32_t at) const {
  return static_cast<std::uint16_t>(Byte(at) | (Byte(at + 1) << 8));
}

void Memory::SetWord(std::uint32_t at, std::uint16_t v) {
  SetByte(at, static_cast<std::uint8_t>(v));
  SetByte(at + 1, static_cast<std::uint8_t>(v >> 8));
}

std::uint32_t Memory::Dword(std::uint32_t at) const {
  return static_cast<std::uint32_t>(Word(at)) | (static_cast<std::uint32_t>(Word(at + 2)) << 16);
}

void Memory::SetDword(std::uint32_t at, std::uint32_t v) {
  SetWord(at, static_cast<std::uint16_t>(v));
  SetWord(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void Memory::Read(std::uint32_t at, std::span<std::uint8_t> out) const {
  at &= kMask;
  const std::size_t first = std::min<std::size_t>(out.size(), kMemorySize - at);
  std::memcpy(out.data(), bytes_.data() + at, first);
  if (first < out.size()) std::memcpy(out.data() + first, bytes_.data(), out.size() - first);
}

void Memory::Write(std::uint32_t at, std::span<const std::uint8_t> in) {
  at &= kMask;
  const std::size_t first = std::min<std::size_t>(in.size(), kMemorySize - at);
  std::memcpy(bytes_.data() + at, in.data(), first);
  if (first < in.size()) std::memcpy(bytes_.data(), in.data() + first, in.size() - first);
}

std::vector<std::uint8_t> Memory::Copy(std::uint32_t at, std::uint32_t length) const {
  std::vector<std::uint8_t> out(length);
  Read(at, out);
  return out;
}

void Memory::Fill(std::uint32_t at, std::uint32_t length, std::uint8_t v) {
  for (std::uint32_t i = 0; i < length; ++i) SetByte(at + i, v);
}

void Memory::Move(std::uint32_t to, std::uint32_t from, std::uint32_t length) {
  Write(to, Copy(from, length));
}

void Memory::Swap(std::uint32_t a, std::uint32_t b, std::uint32_t length) {
  a &= kMask;
  b &= kMask;
  if (a + length <= kMemorySize && b + length <= kMemorySize) {
    std::swap_ranges(bytes_.begin() + a, bytes_.begin() + a + length, bytes_.begin() + b);
    return;
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint8_t t = Byte(a + i);
    SetByte(a + i, Byte(b + i));
    SetByte(b + i, t);
  }
}

std::string Memory::Asciiz(std::uint32_t at, std::size_t limit) const {
  std::string text;
  for (std::size_t i = 0; i < limit; ++i) {
    const std::uint8_t c = Byte(at + static_cast<std::uint32_t>(i));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void Memory::SetAsciiz(std::uint32_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    SetByte(at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
  }
  SetByte(at + static_cast<std::uint32_t>(text.size()), 0);
}

}  // namespace pc
