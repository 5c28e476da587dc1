// Real-mode addresses of the simulated PC.
//
// A far pointer is a 16-bit offset and a 16-bit segment; in memory it is
// stored offset first, then segment, each least-significant byte first. The
// linear address is segment x 16 + offset; the machine has one megabyte and
// an address past its end wraps to the start, as on a PC whose address line
// 20 is off.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr std::uint32_t kMemorySize = 0x100000;

constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kMemorySize - 1);
}

struct FarPtr {
  std::uint16_t off = 0;
  std::uint16_t seg = 0;

  constexpr std::uint32_t linear() const { return Linear(seg, off); }
  constexpr bool is_null() const { return off == 0 && seg == 0; }
  // As the 32-bit value a far pointer occupies in memory.
  constexpr std::uint32_t dword() const { return (static_cast<std::uint32_t>(seg) << 16) | off; }
  static constexpr FarPtr FromDword(std::uint32_t v) {
    return {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v >> 16)};
  }
  // The same byte `bytes` further on, in a segment:offset that keeps the
  // offset below 16 (so any run of up to 64 KB fits after it).
  FarPtr Advanced(std::uint32_t bytes) const {
    const std::uint32_t at = linear() + bytes;
    return {static_cast<std::uint16_t>(at & 0xF), static_cast<std::uint16_t>(at >> 4)};
  }
  constexpr bool operator==(const FarPtr&) const = default;
};

}  // namespace pc
