// The program as it runs on the simulated PC.
//
// A Site is what the program's code knows about itself there: the machine,
// where its memory block lies (program_layout.h), its standard output and
// the procedure the hot key runs. The live Site is a program-wide variable
// that belongs to the memory image (platform/pc/image_globals.h), like the
// resident settings and the exit-handler chain, so a second copy of the
// program on the same machine has its own, and a resident copy gets its own
// back when it is swapped in.
//
// RunOnPc loads the program into a block of its own (DOS Exec), lays out
// its code and data, binds its code, runs the run-time library's start-up
// and the module start-ups of resident mode (the XMS driver search, the
// manager's exit handler, the kernel's start-up, which hooks the watched
// interrupts), and then the main procedure. It returns the exit code; a
// program that went resident has ended with the code it gave DOS.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "resident/kernel_block.h"
#include "resident/pc/far_ptr.h"
#include "resident/pc/machine.h"
#include "resident/program_layout.h"

namespace resident {

// The program's standard output, in its two intensities.
struct Text {
  std::function<void()> high;
  std::function<void()> low;
  std::function<void(std::string_view)> line;
  std::function<void()> error_beep;
};

struct Site {
  pc::Machine* machine = nullptr;
  ProgramSegments seg;
  Text text;
  // What the hot key runs in a pop-up (the card browser).
  std::function<void()> hot_key_proc;

  bool on_pc() const { return machine != nullptr; }
  pc::Memory& mem() const { return machine->mem(); }
  KernelRef kernel() const { return {machine, seg.kernel()}; }
  pc::FarPtr Code(std::uint16_t offset) const { return {offset, seg.code()}; }
  pc::FarPtr Data(std::uint16_t offset) const { return {offset, seg.data()}; }
  // The manager's state in the program's data.
  bool State(std::uint16_t offset) const { return mem().Byte(Data(offset)) != 0; }
  void SetState(std::uint16_t offset, bool on) const { mem().SetByte(Data(offset), on ? 1 : 0); }
  // A text put into the program's scratch area for a DOS call.
  pc::FarPtr Scratch(std::string_view text, std::uint16_t slot = 0) const;
  // The stack the code runs on now.
  pc::FarPtr Stack() const { return {machine->cpu().sp, machine->cpu().ss}; }
  // The end of the program's memory block (its top-of-memory word).
  std::uint16_t BlockEnd() const { return mem().Word(pc::Linear(seg.psp, 2)); }
};

// The live program's site (off the PC: machine is null).
Site& CurrentSite();

// Registers the program-wide variables that belong to the memory image.
void RegisterImageVariables();

int RunOnPc(pc::Machine& m, const Text& text, const std::function<int()>& main,
            const std::vector<std::string>& environment = {});

// The run-time library's vectors: it takes over INT 00h, 02h, 1Bh, 23h, 24h
// and 75h at start (keeping the old values of those and of 34h..3Fh) and
// puts all of them back when the program ends, or goes resident.
void RuntimeStart(const Site& s);
void RuntimeRestoreVectors(const Site& s);

}  // namespace resident
