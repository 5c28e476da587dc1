// Fixed-width numbers in file bytes.
//
// Every number in the engine's files is stored least-significant byte first
// (little-endian), signed numbers in two's complement. These helpers read and
// write them at a byte pointer; nothing in the engine casts a struct onto file
// bytes.
#pragma once

#include <cstdint>

namespace storage {

// REQUIRES: p points at 2 (4, 8) readable or writable bytes.
inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::int16_t GetI16(const std::uint8_t* p) { return static_cast<std::int16_t>(GetU16(p)); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }

inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

inline std::int64_t GetI64(const std::uint8_t* p) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(GetU32(p)) |
                                   (static_cast<std::uint64_t>(GetU32(p + 4)) << 32));
}
inline void PutI64(std::uint8_t* p, std::int64_t v) {
  PutU32(p, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
  PutU32(p + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}

}  // namespace storage
