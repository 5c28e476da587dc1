// The pop-up sequence: PopUp saves the foreground's DOS state, swaps the
// program's image and vector table in over the foreground's, runs the pop-up
// procedure on the program's stack, and reverses every step. The handlers
// that are in force only during a pop-up (Ctrl-Break and Ctrl-C ignored,
// critical errors turned into failing DOS calls with the codes 150 to 162),
// the quieting of the serial ports and the freeing of the program at unload
// belong here too.
//
// For a host that shows the machine (a terminal over a shell), PopupEvents
// tell when a pop-up begins (before the first swap message), when a swap
// message stands on the message row (so the host can show it while the
// exchange runs), when the procedure has returned (before the foreground is
// swapped back) and when the foreground is back (after the last message).
#pragma once

#include <functional>

#include "resident/kernel_block.h"
#include "resident/pc/regs.h"

namespace resident {

struct PopupEvents {
  std::function<void()> popping_up;
  std::function<void()> swap_message;
  // The procedure has returned; the foreground's image is still out.
  std::function<void()> procedure_done;
  std::function<void()> popped_down;
};
// The process-wide observer of every kernel's pop-ups.
PopupEvents& PopupObserver();

void PopUp(KernelRef k, pc::Regs& r);
// False when the image could not be brought in; everything is as before.
bool SwapIn(KernelRef k);
void SwapOut(KernelRef k);
void RemoteEntry(KernelRef k, pc::Regs& r);
void FreeResident(KernelRef k);

void MarkBusySerialPorts(KernelRef k);
void QuietSerialPorts(KernelRef k);
void RestoreSerialPorts(KernelRef k);

// Binds BreakHook, CritErrHook and DosHook.
void BindPopupEntries(KernelRef k);

}  // namespace resident
