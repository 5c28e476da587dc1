// The conventional memory of the simulated PC: one megabyte of bytes,
// addressed linearly or through far pointers. Numbers are stored
// least-significant byte first; a far pointer takes four bytes, offset
// first. Every access wraps at the end of the megabyte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resident/pc/far_ptr.h"

namespace pc {

class Memory {
 public:
  Memory();

  std::uint8_t Byte(std::uint32_t at) const { return bytes_[at & (kMemorySize - 1)]; }
  void SetByte(std::uint32_t at, std::uint8_t v) { bytes_[at & (kMemorySize - 1)] = v; }
  std::uint16_t Word(std::uint32_t at) const;
  void SetWord(std::uint32_t at, std::uint16_t v);
  std::uint32_t Dword(std::uint32_t at) const;
  void SetDword(std::uint32_t at, std::uint32_t v);
  FarPtr Far(std::uint32_t at) const { return FarPtr::FromDword(Dword(at)); }
  void SetFar(std::uint32_t at, FarPtr p) { SetDword(at, p.dword()); }

  // The same through far pointers.
  std::uint8_t Byte(FarPtr p) const { return Byte(p.linear()); }
  void SetByte(FarPtr p, std::uint8_t v) { SetByte(p.linear(), v); }
  std::uint16_t Word(FarPtr p) const { return Word(p.linear()); }
  void SetWord(FarPtr p, std::uint16_t v) { SetWord(p.linear(), v); }

  // Runs of bytes.
  void Read(std::uint32_t at, std::span<std::uint8_t> out) const;
  void Write(std::uint32_t at, std::span<const std::uint8_t> in);
  std::vector<std::uint8_t> Copy(std::uint32_t at, std::uint32_t length) const;
  void Fill(std::uint32_t at, std::uint32_t length, std::uint8_t v);
  // Moves bytes inside memory; the runs may overlap.
  void Move(std::uint32_t to, std::uint32_t from, std::uint32_t length);
  // Exchanges two runs that do not overlap.
  void Swap(std::uint32_t a, std::uint32_t b, std::uint32_t length);

  // A zero-terminated text at `at` (at most `limit` characters).
  std::string Asciiz(std::uint32_t at, std::size_t limit = 128) const;
  void SetAsciiz(std::uint32_t at, std::string_view text);

  // The interrupt vector table at address 0.
  FarPtr Vector(std::uint8_t n) const { return Far(n * 4u); }
  void SetVector(std::uint8_t n, FarPtr p) { SetFar(n * 4u, p); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace pc
