#include "resident/pc/machine.h"

#include <cstdio>

#include "resident/pc/bios.h"
#include "resident/pc/dos.h"
#include "resident/pc/ems.h"
#include "resident/pc/mouse.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc/serial.h"
#include "resident/pc/xms.h"

namespace pc {
namespace {

constexpr std::uint8_t kMarker0 = 0xF1;
constexpr std::uint8_t kMarker1 = 0x4E;
constexpr std::uint8_t kIret = 0xCF;
constexpr std::uint8_t kRetf = 0xCB;
constexpr std::uint8_t kJmpFar = 0xEA;
// A chain of far jumps longer than this is a loop.
constexpr int kMaxJumps = 64;
// Polls of an empty keyboard without any event before a wait counts as stalled.
constexpr int kStallPolls = 100000;

int LowestBit(std::uint8_t bits) {
  for (int i = 0; i < 8; ++i) {
    if (bits & (1u << i)) return i;
  }
  return -1;
}

bool SameRegisters(Regs a, Regs b) {
  a.flags = 0;
  b.flags = 0;
  return a == b;
}

}  // namespace

std::string AddressText(FarPtr p) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", p.seg, p.off);
  return text;
}

Machine::Machine(const PcConfig& config) {
  mem_.SetByte(kBiosIret.linear(), kIret);
  for (int n = 0; n < 256; ++n) mem_.SetVector(static_cast<std::uint8_t>(n), kBiosIret);
  bios_ = std::make_unique<Bios>(*this, config);
  dos_ = std::make_unique<Dos>(*this, config);
  ems_ = std::make_unique<Ems>(*this, config);
  xms_ = std::make_unique<Xms>(*this, config);
  mouse_ = std::make_unique<Mouse>(*this, config);
  serial_ = std::make_unique<Serial>(*this, config);
}

Machine::~Machine() = default;

FarPtr Machine::Bind(FarPtr at, NativeCode code) {
  const std::uint32_t linear = at.linear();
  mem_.SetByte(linear, kMarker0);
  mem_.SetByte(linear + 1, kMarker1);
  mem_.SetWord(linear + 2, static_cast<std::uint16_t>(natives_.size()));
  natives_.push_back(std::move(code));
  return at;
}

void Machine::Execute(FarPtr target, Regs& r) {
  for (int jumps = 0; jumps <= kMaxJumps; ++jumps) {
    const std::uint32_t at = target.linear();
    if (dos_->InFreeBlock(at)) throw MachineFault("code in freed memory at " + AddressText(target));
    const std::uint8_t op = mem_.Byte(at);
    if (op == kMarker0 && mem_.Byte(at + 1) == kMarker1) {
      const std::uint16_t index = mem_.Word(at + 2);
      if (index >= natives_.size()) break;
      // Copied: the code may bind more code while it runs.
      const NativeCode code = natives_[index];
      code(r);
      return;
    }
    if (op == kIret || op == kRetf) return;
    if (op != kJmpFar) break;
    target = mem_.Far(at + 1);
  }
  throw MachineFault("no code at " + AddressText(target));
}

void Machine::CheckRunning() const {
  if (halted_) throw MachineHalted(halt_message_);
}

void Machine::Int(std::uint8_t n, Regs& r) { CallInterrupt(mem_.Vector(n), r); }

void Machine::CallInterrupt(FarPtr handler, Regs& r) {
  CheckRunning();
  const bool caller_if = if_;
  if_ = false;
  try {
    Execute(handler, r);
  } catch (...) {
    if_ = caller_if;
    throw;
  }
  // The return from interrupt gives the caller its interrupt flag back.
  if_ = caller_if;
  r.flags = static_cast<std::uint16_t>((r.flags & ~kInterruptFlag) | (caller_if ? kInterruptFlag : 0));
  if (if_) DeliverPending();
}

void Machine::CallFar(FarPtr proc, Regs& r) {
  CheckRunning();
  Execute(proc, r);
}

Regs Machine::NewRegs() const {
  Regs r;
  r.ss = cpu_.ss;
  r.sp = cpu_.sp;
  r.ds = cpu_.ds;
  r.flags = if_ ? 0x0202 : 0x0002;
  return r;
}

void Machine::Sti() {
  if_ = true;
  DeliverPending();
}

void Machine::RaiseIrq(int line) {
  CheckRunning();
  pending_ = static_cast<std::uint8_t>(pending_ | (1u << line));
  DeliverPending();
}

void Machine::DeliverPending() {
  while (if_ && !halted_) {
    const int line = LowestBit(static_cast<std::uint8_t>(pending_ & ~irq_mask_));
    if (line < 0) return;
    const int serving = LowestBit(in_service_);
    if (serving >= 0 && serving <= line) return;
    pending_ = static_cast<std::uint8_t>(pending_ & ~(1u << line));
    in_service_ = static_cast<std::uint8_t>(in_service_ | (1u << line));
    idle_polls_ = 0;
    const Regs before = cpu_;
    Regs r = cpu_;
    CallInterrupt(mem_.Vector(static_cast<std::uint8_t>(8 + line)), r);
    if (!SameRegisters(r, before) || !SameRegisters(cpu_, before)) {
      faults_.push_back("the handler of IRQ " + std::to_string(line) +
                        " changed the registers of the interrupted code");
      cpu_ = before;
    }
  }
}

void Machine::EndOfInterrupt() {
  const int serving = LowestBit(in_service_);
  if (serving >= 0) in_service_ = static_cast<std::uint8_t>(in_service_ & ~(1u << serving));
  ++eoi_count_;
  if (if_) DeliverPending();
}

std::uint8_t Machine::In(std::uint16_t port) {
  switch (port) {
    case 0x20:
      return in_service_;
    case 0x21:
      return irq_mask_;
    case 0x60:
      return port60_;
    case 0x61:
      return port61_;
    default:
      break;
  }
  std::uint8_t value = 0xFF;
  serial_->In(port, &value);
  return value;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x20:
      if (value == 0x20) EndOfInterrupt();
      return;
    case 0x21:
      irq_mask_ = value;
      return;
    case 0x61:
      port61_ = value;
      port61_writes_.push_back(value);
      return;
    default:
      serial_->Out(port, value);
  }
}

void Machine::Tick(int count) {
  for (int i = 0; i < count; ++i) RaiseIrq(0);
}

void Machine::KeyboardByte(std::uint8_t scan) {
  port60_ = scan;
  RaiseIrq(1);
}

void Machine::PressKey(std::uint8_t scan, std::uint8_t shift) {
  const std::uint32_t flags_at = Linear(kBdaSeg, bda::kKeyFlags);
  const std::uint8_t before = mem_.Byte(flags_at);
  mem_.SetByte(flags_at, static_cast<std::uint8_t>((before & 0xF0) | (shift & 0x0F)));
  KeyboardByte(scan);
  KeyboardByte(static_cast<std::uint8_t>(scan | 0x80));
  mem_.SetByte(flags_at, static_cast<std::uint8_t>((mem_.Byte(flags_at) & 0xF0) | (before & 0x0F)));
}

void Machine::Poll() {
  if (poll_) {
    poll_();
    return;
  }
  if (++idle_polls_ > kStallPolls) {
    idle_polls_ = 0;
    throw MachineStalled("a wait for input that nothing ends");
  }
}

void Machine::SetServiceWork(std::uint8_t interrupt, std::function<void(Regs&)> work) {
  work_[interrupt] = std::move(work);
}

void Machine::RunServiceWork(std::uint8_t interrupt, Regs& r) {
  const auto it = work_.find(interrupt);
  if (it == work_.end() || !it->second) return;
  // Copied: the work may set new work.
  const std::function<void(Regs&)> work = it->second;
  work(r);
}

void Machine::Halt(const std::string& message) {
  halted_ = true;
  halt_message_ = message;
  throw MachineHalted(message);
}

}  // namespace pc
