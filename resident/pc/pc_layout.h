// Where the simulated PC keeps its own things in the megabyte.
//
//   0000:0000  interrupt vector table (256 far pointers)
//   0040:0000  BIOS data area
//   0070:0000  DOS: its code entry points and data (the InDOS byte and the
//              critical-error byte), the system file table stays native
//   0200:0000  expanded memory manager (device "EMMXXXX0")
//   0220:0000  extended memory driver entry
//   0240:0000  mouse driver
//   0300:0000  first memory control block; programs and their environment
//              blocks are allocated from here up to the top of memory
//   A000:0000  top of conventional memory (640 KB)
//   E000:0000  EMS page frame (four 16 KB physical pages)
//   F000:0000  BIOS code; F000:FF53 holds a bare return from interrupt
#pragma once

#include <cstdint>

#include "resident/pc/far_ptr.h"

namespace pc {

inline constexpr std::uint16_t kBdaSeg = 0x0040;
inline constexpr std::uint16_t kDosSeg = 0x0070;
inline constexpr std::uint16_t kEmsDriverSeg = 0x0200;
inline constexpr std::uint16_t kXmsDriverSeg = 0x0220;
inline constexpr std::uint16_t kMouseDriverSeg = 0x0240;
inline constexpr std::uint16_t kFirstMcbSeg = 0x0300;
inline constexpr std::uint16_t kMemoryTopSeg = 0xA000;
inline constexpr std::uint16_t kEmsFrameSeg = 0xE000;
inline constexpr std::uint16_t kBiosSeg = 0xF000;
inline constexpr FarPtr kBiosIret{0xFF53, kBiosSeg};

// BIOS data area offsets (segment 40h).
namespace bda {
inline constexpr std::uint16_t kComBase = 0x00;  // four words
inline constexpr std::uint16_t kKeyFlags = 0x17;
inline constexpr std::uint16_t kKeyFlags2 = 0x18;
inline constexpr std::uint16_t kKeyHead = 0x1A;
inline constexpr std::uint16_t kKeyTail = 0x1C;
inline constexpr std::uint16_t kKeyBuffer = 0x1E;  // 16 words
inline constexpr std::uint16_t kKeyBufferEnd = 0x3E;
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kVideoColumns = 0x4A;
inline constexpr std::uint16_t kCursorPos = 0x50;  // eight words, one per page
inline constexpr std::uint16_t kCursorShape = 0x60;
inline constexpr std::uint16_t kActivePage = 0x62;
inline constexpr std::uint16_t kTimerCount = 0x6C;
inline constexpr std::uint16_t kMidnight = 0x70;
inline constexpr std::uint16_t kKeyStatus3 = 0x96;
inline constexpr std::uint16_t kInterApp = 0xF0;  // 16 bytes
}  // namespace bda

// Keyboard flag bits (BIOS data area offset 17h).
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kCapsLock = 0x40;

}  // namespace pc
