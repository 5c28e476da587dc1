// Where the program lies in its memory block on the simulated PC.
//
//   PSP                      256 bytes
//   PSP + 10h  start-up stub  9 paragraphs (runs the start-ups and main)
//   PSP + 19h  kernel segment (kernel_seg below):
//     0000h      KernelBlock (kernel_block.h)
//     0A00h      the resident handlers' entry points
//     6404       first swap boundary
//     1910h      single-file work area
//     1A00h      ExchangeBuffer, 2,048 bytes
//     8858       second swap boundary
//     22A0h      entries used only before going resident, and the DOS
//                wrapper of the pop-ups
//   kernel + 240h  the rest of the code (code_seg)
//   code + 1000h   the program's data (data_seg): the manager's state at 0
//   data + 1000h   the stack (stack_seg), 16 KB, growing down from 4000h
//   stack + 400h   the heap, to the end of the block
//
// With the first boundary the resident part is 16 + 9 + 401 = 426
// paragraphs, with the second 16 + 9 + 554 = 579: what stays in memory is
// the kernel up to the boundary, rounded up to whole paragraphs.
#pragma once

#include <cstdint>

namespace resident {

inline constexpr std::uint16_t kPspParas = 0x10;
inline constexpr std::uint16_t kStubParas = 9;
inline constexpr std::uint16_t kKernelFromPsp = kPspParas + kStubParas;

inline constexpr std::uint16_t kFirstBoundary = 6404;
inline constexpr std::uint16_t kSecondBoundary = 8858;
inline constexpr std::uint16_t kWorkArea = 0x1910;
inline constexpr std::uint16_t kExchangeBuffer = 0x1A00;
inline constexpr std::uint16_t kExchangeBufferSize = 2048;
static_assert(kWorkArea >= kFirstBoundary && kExchangeBuffer + kExchangeBufferSize <= kSecondBoundary);

// Entry points of the kernel: the resident handlers first, in the order of
// the handler list, then the pop-up's own ones.
namespace entry {
inline constexpr std::uint16_t kHandlers = 0x0A00;  // 13 entries, 10h apart
inline constexpr std::uint16_t kBreakHook = 0x0B00;
inline constexpr std::uint16_t kCritErrHook = 0x0B10;
inline constexpr std::uint16_t kReentry = 0x0B20;  // where a pop-up procedure returns to
inline constexpr std::uint16_t kKernelQuery = 0x22A0;
inline constexpr std::uint16_t kInitialSwapOut = 0x22B0;
inline constexpr std::uint16_t kKeepKernel = 0x22C0;
inline constexpr std::uint16_t kDosHook = 0x22D0;
}  // namespace entry
static_assert(entry::kReentry < kFirstBoundary && entry::kKernelQuery >= kSecondBoundary);

inline constexpr std::uint16_t kKernelParas = 0x240;
inline constexpr std::uint16_t kCodeParas = 0x1000;
inline constexpr std::uint16_t kDataParas = 0x1000;
inline constexpr std::uint16_t kStackParas = 0x400;
inline constexpr std::uint16_t kStackTop = 0x4000;
// The least block the program can run in.
inline constexpr std::uint16_t kMinProgramParas =
    kKernelFromPsp + kKernelParas + kCodeParas + kDataParas + kStackParas;

// Entry points in the program's code.
namespace code {
inline constexpr std::uint16_t kRuntimeHandlers = 0x0100;  // 10h apart
inline constexpr std::uint16_t kHotKeyProc = 0x0200;
inline constexpr std::uint16_t kUnloadPopup = 0x0210;
}  // namespace code

// The resident manager's state in the program's data segment.
namespace mgr {
inline constexpr std::uint16_t kManagerInstalled = 0;
inline constexpr std::uint16_t kHooksInstalled = 1;
inline constexpr std::uint16_t kResidentState = 2;
inline constexpr std::uint16_t kSwapStoreWanted = 3;
inline constexpr std::uint16_t kForeignTimerUnpatched = 4;
inline constexpr std::uint16_t kInt3FSaved = 5;
inline constexpr std::uint16_t kKeepKernel = 6;       // far
inline constexpr std::uint16_t kInitialSwapOut = 10;  // far
inline constexpr std::uint16_t kXmsDriver = 14;       // far, nil without a driver
inline constexpr std::uint16_t kRuntimeVectors = 18;  // far pointers, see runtime.h
inline constexpr std::uint16_t kScratch = 0x100;      // texts handed to DOS
}  // namespace mgr

struct ProgramSegments {
  std::uint16_t psp = 0;
  std::uint16_t kernel() const { return static_cast<std::uint16_t>(psp + kKernelFromPsp); }
  std::uint16_t code() const { return static_cast<std::uint16_t>(kernel() + kKernelParas); }
  std::uint16_t data() const { return static_cast<std::uint16_t>(code() + kCodeParas); }
  std::uint16_t stack() const { return static_cast<std::uint16_t>(data() + kDataParas); }
  std::uint16_t heap() const { return static_cast<std::uint16_t>(stack() + kStackParas); }
};

}  // namespace resident
