// The resident kernel: its start-up, the handlers of the interrupts it
// watches, the hot key, the moment a pop-up may start, and the answers to
// the chain query of other copies.
//
// Busy bits guard every watched service: a pop-up starts only when none of
// them runs, DOS's InDOS and critical-error bytes are 0 (or, from the idle
// interrupt, InDOS is below 2), PopupsArmed is 1 and a request is pending.
// A request made by the hot key lapses after 36 timer ticks on which some
// watched service was busy. Every handler passes its calls on to the vector
// its interrupt had at the kernel's start-up.
#pragma once

#include <cstdint>

#include "resident/kernel_block.h"
#include "resident/pc/far_ptr.h"
#include "resident/pc/regs.h"
#include "resident/program.h"

namespace resident {

// The handler list: the entries InstallHooks puts into the vector slots.
enum class Handler : int {
  kInt05,
  kInt08,
  kInt09,
  kInt13,
  kInt16,
  kInt25,
  kInt26,
  kInt28,
  kInt10,
  kInt14,
  kInt17,
  kNothing,
  kRemoteEntry,
};
pc::FarPtr HandlerEntry(KernelRef k, Handler h);

inline constexpr std::uint16_t kCountdownTicks = 36;
inline constexpr std::uint16_t kChainQuery = 0xF0F0;
inline constexpr std::uint16_t kChainQueryArea = 0xE0E0;

// Lays out the kernel at load: binds its code and writes its initial data.
void LoadKernel(KernelRef k);

// The kernel's module start-up, the last one: KernelInit, then
// InstallManager.
void KernelStart(const Site& s);
void KernelInit(const Site& s);
bool NetLoggedIn(KernelRef k);

// The hot-key and pop-up path, for the pop-up code and tests.
void TryPopUp(KernelRef k, pc::Regs& r);
// Step 4 of TryPopUp: runs the pop-up of CurrentPopup.
void PopUpSelected(KernelRef k, pc::Regs& r);

}  // namespace resident
