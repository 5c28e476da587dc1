// The registers that an interrupt call or a far call hands over and gets
// back. Native code of the simulated PC receives them by reference; what it
// leaves in them is what the caller sees on return.
#pragma once

#include <cstdint>

#include "resident/pc/far_ptr.h"

namespace pc {

inline constexpr std::uint16_t kCarryFlag = 0x0001;
inline constexpr std::uint16_t kZeroFlag = 0x0040;
inline constexpr std::uint16_t kInterruptFlag = 0x0200;

struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0;
  std::uint16_t ds = 0, es = 0;
  std::uint16_t ss = 0, sp = 0;
  std::uint16_t flags = 0x0202;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
  void set_ch(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
  void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }

  bool carry() const { return (flags & kCarryFlag) != 0; }
  bool zero() const { return (flags & kZeroFlag) != 0; }
  void set_carry(bool on) {
    flags = static_cast<std::uint16_t>(on ? flags | kCarryFlag : flags & ~kCarryFlag);
  }
  void set_zero(bool on) { flags = static_cast<std::uint16_t>(on ? flags | kZeroFlag : flags & ~kZeroFlag); }

  FarPtr ds_dx() const { return {dx, ds}; }
  FarPtr ds_si() const { return {si, ds}; }
  FarPtr es_di() const { return {di, es}; }
  FarPtr es_bx() const { return {bx, es}; }
  FarPtr es_dx() const { return {dx, es}; }

  bool operator==(const Regs&) const = default;
};

}  // namespace pc
