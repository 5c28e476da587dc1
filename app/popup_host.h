// The host of a copy that went resident from a Linux shell.
//
// HostPopups keeps the terminal after the install: the user's shell runs
// under it (platform/shell_host/shell_host.h) while the simulated PC gets
// its timer ticks and the typed keys, and is idle whenever the shell has
// nothing to write. When the kernel pops up, the card browser runs over the
// shell's screen on the terminal host; when it pops down, the shell's screen
// comes back as it was. Later starts of the program in the shell ("/U", a
// second "/L") run on the same PC (host_request.h), for any card file while
// a copy is installed (so that a second copy is never installed under the
// first, whose host would take its hot key), for this one's otherwise. The copy holds the card
// file (card_file_lock.h) from its install until it is unloaded.
//
// When the shell ends, a copy still installed is unloaded (its swap store
// given back, its swap files deleted; a pop-up has already written every
// changed page when it closed), the terminal is given back and the shell's
// exit status returned. A swap error that stops the PC is said on the
// shell's screen; the shell goes on with a fresh PC that holds no copy.
//
// Without a terminal to keep (or a shell to start) it says why on standard
// error, unloads the copy and returns 1.
#pragma once

#include <memory>

#include "app/startup.h"
#include "resident/pc/machine.h"

namespace app {

// The PC the program installs itself on when it runs from a Linux shell:
// an expanded memory manager with 4 MB, an extended memory driver with
// 8 MB, a mouse driver, and the card file's directory as drive C:.
std::unique_ptr<pc::Machine> MakeOwnPc();

int HostPopups(StartupText& text, std::unique_ptr<pc::Machine> machine);

}  // namespace app
