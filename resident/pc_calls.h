// The DOS, BIOS and driver calls that the resident manager and the kernel
// make, each with the registers it takes. Names in memory are far pointers to
// zero-terminated texts; every call that can fail returns 0 or the DOS error
// number.
#pragma once

#include <cstdint>

#include "resident/pc/far_ptr.h"
#include "resident/pc/machine.h"
#include "resident/pc/regs.h"

namespace resident::calls {

pc::Regs Dos(pc::Machine& m, pc::Regs r);
pc::Regs Dos(pc::Machine& m, std::uint16_t ax);

pc::FarPtr GetVector(pc::Machine& m, std::uint8_t n);
void SetVector(pc::Machine& m, std::uint8_t n, pc::FarPtr handler);
std::uint16_t GetPsp(pc::Machine& m);
void SetPsp(pc::Machine& m, std::uint16_t psp);
pc::FarPtr GetDta(pc::Machine& m);
void SetDta(pc::Machine& m, pc::FarPtr dta);
bool GetBreak(pc::Machine& m);
void SetBreak(pc::Machine& m, bool on);
int GetAttributes(pc::Machine& m, pc::FarPtr name, std::uint16_t* attributes);
int SetAttributes(pc::Machine& m, pc::FarPtr name, std::uint16_t attributes);
int Create(pc::Machine& m, pc::FarPtr name, std::uint16_t attributes, std::uint16_t* handle);
int Open(pc::Machine& m, pc::FarPtr name, std::uint8_t mode, std::uint16_t* handle);
int Close(pc::Machine& m, std::uint16_t handle);
int Read(pc::Machine& m, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t count, std::uint16_t* got);
int Write(pc::Machine& m, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t count, std::uint16_t* put);
int SeekTo(pc::Machine& m, std::uint16_t handle, std::uint32_t position);
int Delete(pc::Machine& m, pc::FarPtr name);
int Rename(pc::Machine& m, pc::FarPtr from, pc::FarPtr to);
int FreeMemory(pc::Machine& m, std::uint16_t segment);

// BIOS video (INT 10h).
pc::Regs Video(pc::Machine& m, pc::Regs r);
// The mouse driver (INT 33h).
pc::Regs Mouse(pc::Machine& m, pc::Regs r);
// The expanded memory manager (INT 67h); AH of the result is its status.
pc::Regs Ems(pc::Machine& m, pc::Regs r);
// A call of the extended memory driver's entry.
pc::Regs Xms(pc::Machine& m, pc::FarPtr entry, pc::Regs r);

}  // namespace resident::calls
