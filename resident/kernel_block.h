// The KernelBlock: the resident control block at the start of the kernel's
// segment, shared by the resident manager, the swap store, the kernel and
// the pop-up. It lies below the swap boundary and so stays in memory while
// the rest of the program is swapped out; another copy of the program
// reaches it through the KernelPtr of the copy's ResidentDescriptor, and
// since both are the same program every entry sits at the same offset.
//
// The entries in their order (offsets from the block's start; far pointers
// are an offset word and then a segment word):
//
//   remaining-byte counter 32, exchange error code 16, private stack 256
//   bytes and its top 16, ProgramIn 8, NetLoggedInAtLoad 8, CritErrKnown 8,
//   StartVectors 24 far (INT 05h 08h 09h 10h 13h 14h 16h 17h 25h 26h 28h,
//   34h..3Eh, 02h, 75h), the kept INT 21h vector far, CritErrCode 8,
//   ProgramDs 16, ProgramDta far, ProgramPsp 16, ProgramMcb 16,
//   EnhancedKeyboard 8, DosThreePlus 8, BusyFlags 16, 8 PopupProc far, 8
//   PopupStack far, 8 PopupPending 8, HotKeySlot 89 bytes, HotKeyShift 89
//   bytes, VectorTable 15 slots, PopupCountdown 16, CurrentPopup 8,
//   PopupsArmed 8, DosVersion 16, SwapUnits 16, SwapImageSize 32,
//   SwapHandle 16, EmsFrame 16, the swap file handle 16, EmsInUse,
//   DiskSwapOk, SwapMessages, MessageAttr, MessageRow 8 each,
//   ResidentDescriptor 47 bytes and Registered 8, UnloadRequested 8,
//   SwapReady 8, SwapFile1 and SwapFile2 68 bytes each, the handler list 13
//   offsets, IvtCopy 1,024 bytes, the serial port table 4 x 2 bytes,
//   RemotePopup 8, ReentryPoint 4 x 16 (stack segment, stack pointer, return
//   offset, return segment), ProgramInt3F far, KernelFlags 16, the kept
//   mouse handler (offset, segment, mask 16 each), SwapFileAttr 16, InDosPtr
//   far, ProgramParas 16, XmsEntry far, CritErrPtr far, the selected entry's
//   index x 4 16, CountdownReload 16, XmsMove 16 bytes, the three message
//   texts each ended by a zero byte, the selected procedure far and the
//   selected entry's number - 1 16.
//
// After those the kernel keeps its private working entries: the
// foreground's saved state during a pop-up, the kept memory control block
// fields and the message row's save area.
#pragma once

#include <cstdint>
#include <string_view>

#include "resident/pc/far_ptr.h"
#include "resident/pc/machine.h"
#include "resident/program_layout.h"

namespace resident {

inline constexpr std::string_view kSwapInText = "Swapping in...";
inline constexpr std::string_view kSwapOutText = "Swapping out...";
inline constexpr std::string_view kFatalText =
    "Fatal error swapping between file and memory. Restart with <Ctrl>,<Alt><Del>.";

namespace kb {
inline constexpr std::uint16_t kRemaining = 0;
inline constexpr std::uint16_t kExchangeError = kRemaining + 4;
inline constexpr std::uint16_t kPrivateStack = kExchangeError + 2;
inline constexpr std::uint16_t kPrivateStackTop = kPrivateStack + 256;
inline constexpr std::uint16_t kProgramIn = kPrivateStackTop + 2;
inline constexpr std::uint16_t kNetLoggedInAtLoad = kProgramIn + 1;
inline constexpr std::uint16_t kCritErrKnown = kNetLoggedInAtLoad + 1;
inline constexpr std::uint16_t kStartVectors = kCritErrKnown + 1;
inline constexpr int kStartVectorCount = 24;
inline constexpr std::uint16_t kKeptInt21 = kStartVectors + 4 * kStartVectorCount;
inline constexpr std::uint16_t kCritErrCode = kKeptInt21 + 4;
inline constexpr std::uint16_t kProgramDs = kCritErrCode + 1;
inline constexpr std::uint16_t kProgramDta = kProgramDs + 2;
inline constexpr std::uint16_t kProgramPsp = kProgramDta + 4;
inline constexpr std::uint16_t kProgramMcb = kProgramPsp + 2;
inline constexpr std::uint16_t kEnhancedKeyboard = kProgramMcb + 2;
inline constexpr std::uint16_t kDosThreePlus = kEnhancedKeyboard + 1;
inline constexpr std::uint16_t kBusyFlags = kDosThreePlus + 1;
inline constexpr int kPopups = 8;
inline constexpr std::uint16_t kPopupProc = kBusyFlags + 2;
inline constexpr std::uint16_t kPopupStack = kPopupProc + 4 * kPopups;
inline constexpr std::uint16_t kPopupPending = kPopupStack + 4 * kPopups;
inline constexpr int kScanCodes = 89;
inline constexpr std::uint16_t kHotKeySlot = kPopupPending + kPopups;
inline constexpr std::uint16_t kHotKeyShift = kHotKeySlot + kScanCodes;
inline constexpr int kSlots = 15;
inline constexpr int kSlotSize = 10;  // interrupt, previous far, handler far, installed
inline constexpr std::uint16_t kVectorTable = kHotKeyShift + kScanCodes;
inline constexpr std::uint16_t kPopupCountdown = kVectorTable + kSlotSize * kSlots;
inline constexpr std::uint16_t kCurrentPopup = kPopupCountdown + 2;
inline constexpr std::uint16_t kPopupsArmed = kCurrentPopup + 1;
inline constexpr std::uint16_t kDosVersion = kPopupsArmed + 1;
inline constexpr std::uint16_t kSwapUnits = kDosVersion + 2;
inline constexpr std::uint16_t kSwapImageSize = kSwapUnits + 2;
inline constexpr std::uint16_t kSwapHandle = kSwapImageSize + 4;
inline constexpr std::uint16_t kEmsFrame = kSwapHandle + 2;
inline constexpr std::uint16_t kSwapFileHandle = kEmsFrame + 2;
inline constexpr std::uint16_t kEmsInUse = kSwapFileHandle + 2;
inline constexpr std::uint16_t kDiskSwapOk = kEmsInUse + 1;
inline constexpr std::uint16_t kSwapMessages = kDiskSwapOk + 1;
inline constexpr std::uint16_t kMessageAttr = kSwapMessages + 1;
inline constexpr std::uint16_t kMessageRow = kMessageAttr + 1;
inline constexpr std::uint16_t kDescriptor = kMessageRow + 1;
inline constexpr std::uint16_t kDescriptorSize = 0x1A + 21;
inline constexpr std::uint16_t kRegistered = kDescriptor + kDescriptorSize;
inline constexpr std::uint16_t kUnloadRequested = kRegistered + 1;
inline constexpr std::uint16_t kSwapReady = kUnloadRequested + 1;
inline constexpr std::uint16_t kSwapFileSize = 68;
inline constexpr std::uint16_t kSwapFile1 = kSwapReady + 1;
inline constexpr std::uint16_t kSwapFile2 = kSwapFile1 + kSwapFileSize;
inline constexpr int kHandlerCount = 13;
inline constexpr std::uint16_t kHandlerList = kSwapFile2 + kSwapFileSize;
inline constexpr std::uint16_t kIvtCopy = kHandlerList + 2 * kHandlerCount;
inline constexpr std::uint16_t kSerialTable = kIvtCopy + 1024;
inline constexpr std::uint16_t kRemotePopup = kSerialTable + 8;
inline constexpr std::uint16_t kReentryPoint = kRemotePopup + 1;
inline constexpr std::uint16_t kProgramInt3F = kReentryPoint + 8;
inline constexpr std::uint16_t kKernelFlags = kProgramInt3F + 4;
inline constexpr std::uint16_t kKeptMouseHandler = kKernelFlags + 2;
inline constexpr std::uint16_t kSwapFileAttr = kKeptMouseHandler + 6;
inline constexpr std::uint16_t kInDosPtr = kSwapFileAttr + 2;
inline constexpr std::uint16_t kProgramParas = kInDosPtr + 4;
inline constexpr std::uint16_t kXmsEntry = kProgramParas + 2;
inline constexpr std::uint16_t kCritErrPtr = kXmsEntry + 4;
inline constexpr std::uint16_t kSelectedIndex4 = kCritErrPtr + 4;
inline constexpr std::uint16_t kCountdownReload = kSelectedIndex4 + 2;
inline constexpr std::uint16_t kXmsMove = kCountdownReload + 2;
inline constexpr std::uint16_t kSwapInText = kXmsMove + 16;
inline constexpr std::uint16_t kSwapOutText = kSwapInText + resident::kSwapInText.size() + 1;
inline constexpr std::uint16_t kFatalText = kSwapOutText + resident::kSwapOutText.size() + 1;
inline constexpr std::uint16_t kSelectedProc = kFatalText + resident::kFatalText.size() + 1;
inline constexpr std::uint16_t kSelectedEntry = kSelectedProc + 4;
inline constexpr std::uint16_t kEnd = kSelectedEntry + 2;

// The kernel's private working entries.
inline constexpr std::uint16_t kForegroundSs = kEnd;
inline constexpr std::uint16_t kForegroundSp = kForegroundSs + 2;
inline constexpr std::uint16_t kForegroundPsp = kForegroundSp + 2;
inline constexpr std::uint16_t kForegroundDta = kForegroundPsp + 2;
inline constexpr std::uint16_t kForegroundBreak = kForegroundDta + 4;
inline constexpr std::uint16_t kKeptMcbSignature = kForegroundBreak + 1;
inline constexpr std::uint16_t kKeptMcbSize = kKeptMcbSignature + 1;
inline constexpr std::uint16_t kMessageColumns = kKeptMcbSize + 2;
inline constexpr std::uint16_t kMessageMode = kMessageColumns + 1;
inline constexpr std::uint16_t kMessagePage = kMessageMode + 1;
inline constexpr std::uint16_t kMessageSavedRow = kMessagePage + 1;
inline constexpr std::uint16_t kMessageCursor = kMessageSavedRow + 1;
inline constexpr std::uint16_t kMessageCells = kMessageCursor + 2;  // 80 x (character, attribute)
inline constexpr std::uint16_t kNetRequest = kMessageCells + 160;   // length 1, subfunction 46h
inline constexpr std::uint16_t kNetReply = kNetRequest + 4;         // length 5, level, object identifier
inline constexpr std::uint16_t kBelByte = kNetReply + 8;
inline constexpr std::uint16_t kSize = kBelByte + 1;
}  // namespace kb
static_assert(kb::kSize <= entry::kHandlers, "the block must end before the handlers");

// Offsets inside the ResidentDescriptor (fixed: other programs read it).
namespace desc {
inline constexpr std::uint16_t kNamePtr = 0x00;
inline constexpr std::uint16_t kVersion = 0x04;
inline constexpr std::uint16_t kRemoteEntry = 0x06;
inline constexpr std::uint16_t kNext = 0x0A;
inline constexpr std::uint16_t kPrev = 0x0E;
inline constexpr std::uint16_t kKernelPtr = 0x12;
inline constexpr std::uint16_t kRemoteResult = 0x16;
inline constexpr std::uint16_t kName = 0x1A;
inline constexpr int kNameMax = 20;
inline constexpr std::uint16_t kVersionValue = 0x0400;
}  // namespace desc

// KernelFlags bits.
inline constexpr std::uint16_t kMousePresent = 0x0001;
inline constexpr std::uint16_t kSingleSwapFile = 0x0004;
inline constexpr std::uint16_t kSwapInEms = 0x0008;
inline constexpr std::uint16_t kSwapInXms = 0x0010;
inline constexpr std::uint16_t kQuietSerial = 0x0020;
inline constexpr std::uint16_t kXmsAreaB = 0x4000;

// BusyFlags bits.
inline constexpr std::uint16_t kBusyPrintScreen = 0x0001;
inline constexpr std::uint16_t kBusyTimer = 0x0002;
inline constexpr std::uint16_t kBusyKeyboard = 0x0004;
inline constexpr std::uint16_t kBusyVideo = 0x0008;
inline constexpr std::uint16_t kBusyDisk = 0x0010;
inline constexpr std::uint16_t kBusySerial = 0x0020;
inline constexpr std::uint16_t kBusyKeyService = 0x0040;
inline constexpr std::uint16_t kBusyPrinter = 0x0080;
inline constexpr std::uint16_t kBusyDiskRead = 0x0100;
inline constexpr std::uint16_t kBusyDiskWrite = 0x0200;
inline constexpr std::uint16_t kBusyIdle = 0x0400;
inline constexpr std::uint16_t kBusyPopup = 0x0800;

// The interrupts of StartVectors, in their order.
inline constexpr std::uint8_t kStartVectorInts[kb::kStartVectorCount] = {
    0x05, 0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x25, 0x26, 0x28, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x02, 0x75};

// One copy's kernel: its machine and its segment, and the block's entries
// read and written as bytes of that machine's memory.
struct KernelRef {
  pc::Machine* m = nullptr;
  std::uint16_t seg = 0;

  pc::Memory& mem() const { return m->mem(); }
  std::uint32_t At(std::uint16_t offset) const { return pc::Linear(seg, offset); }
  pc::FarPtr Ptr(std::uint16_t offset) const { return {offset, seg}; }
  std::uint8_t Byte(std::uint16_t offset) const { return mem().Byte(At(offset)); }
  void SetByte(std::uint16_t offset, std::uint8_t v) const { mem().SetByte(At(offset), v); }
  std::uint16_t Word(std::uint16_t offset) const { return mem().Word(At(offset)); }
  void SetWord(std::uint16_t offset, std::uint16_t v) const { mem().SetWord(At(offset), v); }
  std::uint32_t Dword(std::uint16_t offset) const { return mem().Dword(At(offset)); }
  void SetDword(std::uint16_t offset, std::uint32_t v) const { mem().SetDword(At(offset), v); }
  pc::FarPtr Far(std::uint16_t offset) const { return mem().Far(At(offset)); }
  void SetFar(std::uint16_t offset, pc::FarPtr p) const { mem().SetFar(At(offset), p); }

  std::uint16_t flags() const { return Word(kb::kKernelFlags); }
  bool Flag(std::uint16_t bit) const { return (flags() & bit) != 0; }
  void SetFlag(std::uint16_t bit, bool on) const {
    SetWord(kb::kKernelFlags, static_cast<std::uint16_t>(on ? flags() | bit : flags() & ~bit));
  }
  std::uint16_t busy() const { return Word(kb::kBusyFlags); }
  void SetBusy(std::uint16_t bit, bool on) const {
    SetWord(kb::kBusyFlags, static_cast<std::uint16_t>(on ? busy() | bit : busy() & ~bit));
  }

  // Pop-up entries 1..8.
  std::uint16_t ProcAt(int k) const { return static_cast<std::uint16_t>(kb::kPopupProc + 4 * (k - 1)); }
  std::uint16_t StackAt(int k) const { return static_cast<std::uint16_t>(kb::kPopupStack + 4 * (k - 1)); }
  std::uint16_t PendingAt(int k) const { return static_cast<std::uint16_t>(kb::kPopupPending + (k - 1)); }
  // Vector slots 1..15: interrupt (+0), previous (+1), handler (+5), installed (+9).
  std::uint16_t SlotAt(int slot) const {
    return static_cast<std::uint16_t>(kb::kVectorTable + kb::kSlotSize * (slot - 1));
  }
  // The descriptor's fields.
  std::uint16_t DescAt(std::uint16_t field) const {
    return static_cast<std::uint16_t>(kb::kDescriptor + field);
  }
  pc::FarPtr Descriptor() const { return Ptr(kb::kDescriptor); }
  // A start-up vector by interrupt number (null for one not recorded).
  pc::FarPtr StartVector(std::uint8_t interrupt) const;
  std::uint16_t StartVectorAt(std::uint8_t interrupt) const;
  // The saved copy of the vector table.
  pc::FarPtr IvtCopyVector(std::uint8_t n) const {
    return Far(static_cast<std::uint16_t>(kb::kIvtCopy + 4 * n));
  }
  void SetIvtCopyVector(std::uint8_t n, pc::FarPtr p) const {
    SetFar(static_cast<std::uint16_t>(kb::kIvtCopy + 4 * n), p);
  }
  // The current swap boundary (follows the single-swap-file bit).
  std::uint16_t SwapBase() const { return Flag(kSingleSwapFile) ? kSecondBoundary : kFirstBoundary; }
};

}  // namespace resident
