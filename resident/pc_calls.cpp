#include "resident/pc_calls.h"

namespace resident::calls {
namespace {

int Result(const pc::Regs& r) { return r.carry() ? r.ax : 0; }

pc::Regs WithName(pc::Machine& m, std::uint16_t ax, pc::FarPtr name) {
  pc::Regs r = m.NewRegs();
  r.ax = ax;
  r.ds = name.seg;
  r.dx = name.off;
  return r;
}

}  // namespace

pc::Regs Dos(pc::Machine& m, pc::Regs r) {
  m.Int(0x21, r);
  return r;
}

pc::Regs Dos(pc::Machine& m, std::uint16_t ax) {
  pc::Regs r = m.NewRegs();
  r.ax = ax;
  return Dos(m, r);
}

pc::FarPtr GetVector(pc::Machine& m, std::uint8_t n) {
  const pc::Regs r = Dos(m, static_cast<std::uint16_t>(0x3500 | n));
  return r.es_bx();
}

void SetVector(pc::Machine& m, std::uint8_t n, pc::FarPtr handler) {
  Dos(m, WithName(m, static_cast<std::uint16_t>(0x2500 | n), handler));
}

std::uint16_t GetPsp(pc::Machine& m) { return Dos(m, 0x5100).bx; }

void SetPsp(pc::Machine& m, std::uint16_t psp) {
  pc::Regs r = m.NewRegs();
  r.ax = 0x5000;
  r.bx = psp;
  Dos(m, r);
}

pc::FarPtr GetDta(pc::Machine& m) { return Dos(m, 0x2F00).es_bx(); }

void SetDta(pc::Machine& m, pc::FarPtr dta) { Dos(m, WithName(m, 0x1A00, dta)); }

bool GetBreak(pc::Machine& m) { return Dos(m, 0x3300).dl() != 0; }

void SetBreak(pc::Machine& m, bool on) {
  pc::Regs r = m.NewRegs();
  r.ax = 0x3301;
  r.set_dl(on ? 1 : 0);
  Dos(m, r);
}

int GetAttributes(pc::Machine& m, pc::FarPtr name, std::uint16_t* attributes) {
  const pc::Regs r = Dos(m, WithName(m, 0x4300, name));
  *attributes = r.cx;
  return Result(r);
}

int SetAttributes(pc::Machine& m, pc::FarPtr name, std::uint16_t attributes) {
  pc::Regs r = WithName(m, 0x4301, name);
  r.cx = attributes;
  return Result(Dos(m, r));
}

int Create(pc::Machine& m, pc::FarPtr name, std::uint16_t attributes, std::uint16_t* handle) {
  pc::Regs r = WithName(m, 0x3C00, name);
  r.cx = attributes;
  r = Dos(m, r);
  *handle = r.ax;
  return Result(r);
}

int Open(pc::Machine& m, pc::FarPtr name, std::uint8_t mode, std::uint16_t* handle) {
  const pc::Regs r = Dos(m, WithName(m, static_cast<std::uint16_t>(0x3D00 | mode), name));
  *handle = r.ax;
  return Result(r);
}

int Close(pc::Machine& m, std::uint16_t handle) {
  pc::Regs r = m.NewRegs();
  r.ax = 0x3E00;
  r.bx = handle;
  return Result(Dos(m, r));
}

int Read(pc::Machine& m, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t count, std::uint16_t* got) {
  pc::Regs r = WithName(m, 0x3F00, buffer);
  r.bx = handle;
  r.cx = count;
  r = Dos(m, r);
  *got = r.carry() ? 0 : r.ax;
  return Result(r);
}

int Write(pc::Machine& m, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t count, std::uint16_t* put) {
  pc::Regs r = WithName(m, 0x4000, buffer);
  r.bx = handle;
  r.cx = count;
  r = Dos(m, r);
  *put = r.carry() ? 0 : r.ax;
  return Result(r);
}

int SeekTo(pc::Machine& m, std::uint16_t handle, std::uint32_t position) {
  pc::Regs r = m.NewRegs();
  r.ax = 0x4200;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(position >> 16);
  r.dx = static_cast<std::uint16_t>(position);
  return Result(Dos(m, r));
}

int Delete(pc::Machine& m, pc::FarPtr name) { return Result(Dos(m, WithName(m, 0x4100, name))); }

int Rename(pc::Machine& m, pc::FarPtr from, pc::FarPtr to) {
  pc::Regs r = WithName(m, 0x5600, from);
  r.es = to.seg;
  r.di = to.off;
  return Result(Dos(m, r));
}

int FreeMemory(pc::Machine& m, std::uint16_t segment) {
  pc::Regs r = m.NewRegs();
  r.ax = 0x4900;
  r.es = segment;
  return Result(Dos(m, r));
}

pc::Regs Video(pc::Machine& m, pc::Regs r) {
  m.Int(0x10, r);
  return r;
}

pc::Regs Mouse(pc::Machine& m, pc::Regs r) {
  m.Int(0x33, r);
  return r;
}

pc::Regs Ems(pc::Machine& m, pc::Regs r) {
  m.Int(0x67, r);
  return r;
}

pc::Regs Xms(pc::Machine& m, pc::FarPtr entry, pc::Regs r) {
  m.CallFar(entry, r);
  return r;
}

}  // namespace resident::calls
