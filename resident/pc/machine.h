// The simulated PC: a megabyte of memory, an interrupt vector table whose
// vectors are far pointers into that memory, native code bound to addresses
// in it, the interrupt flag and the interrupt controller, I/O ports, and the
// BIOS, DOS, EMS, XMS, mouse and serial devices that programs reach through
// interrupts.
//
// It is not an emulator of x86 code. A handler is C++ code bound to a
// segment:offset: binding writes a four-byte marker (F1h 4Eh and the index of
// the code) at the address, so the code moves with the bytes. When a vector
// or a far pointer is followed, the machine looks at the bytes there: a
// marker runs its code, CFh (a bare return from interrupt) or CBh (a far
// return) returns at once, EAh followed by a far pointer jumps on to that
// pointer, and anything else, or an address in a free memory block, is a
// fault (MachineFault): on a PC the machine would crash there.
//
// Hardware interrupts come only from the outside (Tick, PressKey, RaiseIrq)
// and are delivered while the interrupt flag is set and no interrupt of the
// same or a higher priority is in service; a handler ends its interrupt by
// writing 20h to port 20h. Tests can read and set all of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "resident/pc/far_ptr.h"
#include "resident/pc/image_globals.h"
#include "resident/pc/memory.h"
#include "resident/pc/regs.h"

namespace pc {

class Bios;
class Dos;
class Ems;
class Xms;
class Mouse;
class Serial;

using NativeCode = std::function<void(Regs&)>;

// Execution reached an address with no code (or in freed memory).
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The machine stopped for good (a fatal error of a program); it has to be
// restarted, that is: made anew.
struct MachineHalted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A wait for input that nothing will ever end (no poll callback and no
// event for a long time).
struct MachineStalled : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A jump to another stack and address, for code that does not return to its
// caller (on a PC: a stack switch and a far jump). The code that owns the
// target catches it; everything in between is unwound.
struct FarJump {
  FarPtr target;
  std::uint16_t ss = 0;
  std::uint16_t sp = 0;
};

struct PcConfig {
  std::uint8_t dos_major = 5;
  std::uint8_t dos_minor = 0;
  std::uint16_t indos_offset = 0x0321;  // InDOS at 0070:this offset
  bool ems = false;                     // an expanded memory manager is loaded
  std::uint16_t ems_pages = 0;          // its free 16 KB pages
  bool xms = false;                     // an extended memory driver is loaded
  std::uint16_t xms_kb = 0;             // its free extended memory, in KB
  bool mouse = false;                   // a mouse driver is loaded
  std::uint16_t com_bases[4] = {0x3F8, 0x2F8, 0, 0};
  bool enhanced_keyboard = true;
};

class Machine {
 public:
  explicit Machine(const PcConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& mem() { return mem_; }
  const Memory& mem() const { return mem_; }
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  Ems& ems() { return *ems_; }
  Xms& xms() { return *xms_; }
  Mouse& mouse() { return *mouse_; }
  Serial& serial() { return *serial_; }

  // Native code.
  // Binds code at `at` (writes the marker there) and returns `at`.
  FarPtr Bind(FarPtr at, NativeCode code);
  // Software interrupt n with the caller's registers.
  void Int(std::uint8_t n, Regs& r);
  // Calls a handler as an interrupt would (flags pushed, interrupts off).
  void CallInterrupt(FarPtr handler, Regs& r);
  // A far call.
  void CallFar(FarPtr proc, Regs& r);
  // Registers for a call from the code that runs now (its stack and data
  // segment; everything else zero).
  Regs NewRegs() const;

  // The registers of the code that runs now, as far as the machine keeps
  // them: the stack (switched by code that changes stacks) and DS.
  Regs& cpu() { return cpu_; }

  // The interrupt flag.
  void Cli() { if_ = false; }
  void Sti();
  bool InterruptsEnabled() const { return if_; }

  // The interrupt controller: IRQ 0 timer, 1 keyboard.
  void RaiseIrq(int line);
  std::uint8_t InService() const { return in_service_; }
  std::uint8_t PendingIrqs() const { return pending_; }
  int EoiCount() const { return eoi_count_; }

  // I/O ports (20h, 21h, 60h, 61h and the serial ports).
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // Every write to port 61h, oldest first (the keyboard acknowledge).
  const std::vector<std::uint8_t>& Port61Writes() const { return port61_writes_; }

  // Inputs from the outside.
  // One timer tick (IRQ 0).
  void Tick(int count = 1);
  // A byte from the keyboard (IRQ 1): a make code, or a break code (80h +).
  void KeyboardByte(std::uint8_t scan);
  // A key press and release with the shift state held (the low four bits of
  // the BIOS keyboard flags: 01h right Shift, 02h left Shift, 04h Ctrl, 08h
  // Alt); the flags are set for the press and cleared after the release.
  void PressKey(std::uint8_t scan, std::uint8_t shift = 0);

  // Waiting for input: the BIOS keyboard service calls Poll() while it waits
  // and while its buffer is empty. The callback lets time pass (ticks, keys);
  // without one, a long run of polls that bring nothing is a stall.
  void SetPollCallback(std::function<void()> poll) { poll_ = std::move(poll); }
  void Poll();

  // Work that a BIOS or DOS service (INT 05h, 10h, 13h, 14h, 17h, 25h,
  // 26h) does while it runs with interrupts enabled, before it answers: a
  // test's stand-in for a long operation (ticks arriving meanwhile).
  void SetServiceWork(std::uint8_t interrupt, std::function<void(Regs&)> work);
  void RunServiceWork(std::uint8_t interrupt, Regs& r);

  // Faults that did not stop the machine (a hardware interrupt handler that
  // changed the registers of the interrupted code).
  const std::vector<std::string>& Faults() const { return faults_; }

  // Stops the machine with a message; every later input throws too.
  [[noreturn]] void Halt(const std::string& message);
  bool halted() const { return halted_; }
  const std::string& halt_message() const { return halt_message_; }

  // The native part of the memory image of a resident program, kept while
  // the program is swapped out; `key` is the program's kernel address.
  NativeImage& NativeStore(std::uint32_t key) { return native_stores_[key]; }
  void DropNativeStore(std::uint32_t key) { native_stores_.erase(key); }
  bool HasNativeStore(std::uint32_t key) const { return native_stores_.count(key) != 0; }

 private:
  void Execute(FarPtr target, Regs& r);
  void DeliverPending();
  void EndOfInterrupt();
  void CheckRunning() const;

  Memory mem_;
  std::vector<NativeCode> natives_;
  Regs cpu_;
  bool if_ = true;
  std::uint8_t pending_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t irq_mask_ = 0;
  int eoi_count_ = 0;
  bool delivering_ = false;
  std::uint8_t port60_ = 0;
  std::uint8_t port61_ = 0;
  std::vector<std::uint8_t> port61_writes_;
  std::function<void()> poll_;
  int idle_polls_ = 0;
  std::vector<std::string> faults_;
  bool halted_ = false;
  std::string halt_message_;
  std::map<std::uint32_t, NativeImage> native_stores_;
  std::map<std::uint8_t, std::function<void(Regs&)>> work_;

  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Ems> ems_;
  std::unique_ptr<Xms> xms_;
  std::unique_ptr<Mouse> mouse_;
  std::unique_ptr<Serial> serial_;
};

// Text of an address as "SSSS:OOOO".
std::string AddressText(FarPtr p);

}  // namespace pc
