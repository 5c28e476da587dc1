// The resident options: going resident ("/L", "/1", "/D", "/H", "/M", "/X")
// and unloading ("/U").
//
// On a simulated PC (the program started there, as the tests and the pop-up
// host do) they run the resident path and the unload command with their
// messages and exit codes, the card browser being what the hot key pops up.
// Their messages go to the output the program was started with there
// (resident::RunOnPc).
//
// Started from a Linux shell:
// - inside the shell of a pop-up host (CARDELLO_HOST names its channel) on
//   the same card file, the host runs the option on its PC, where the
//   resident copy is, and this start shows its messages (host_request.h);
// - otherwise "/L" and the other resident options take the card file's
//   lock, install the program on a PC of its own and keep the terminal as
//   its host (popup_host.h), ending with the exit code of the shell; "/U"
//   finds nothing resident on a PC of its own and says so.
#pragma once

#include <string>
#include <vector>

#include "app/startup.h"

namespace app {

[[noreturn]] void RunResidentMode(StartupText& text);
[[noreturn]] void RunUnloadCommand(StartupText& text);

// The resident path on the PC the program runs on now, the card browser
// bound to the hot key.
[[noreturn]] void RunResidentPath();

// Removes the swap files beside the card file that no live copy holds: the
// user's own, found while this process holds the card file for a resident
// copy (every copy holds it from its install until it is unloaded), so that
// a host killed without a chance to clean up leaves nothing for long. With
// no lock to tell (a file system that keeps none) they stay.
void RemoveSwapFilesLeftBehind();

// What the hot key runs in a pop-up: the card browser. A terminal that is
// gone ends the program there, as a hang-up does; Ctrl+Q or Ctrl+C on a
// terminal too small for it only pops it down.
void PopupBrowser();

// The environment the program was started with (where a pop-up host is
// found, and what the host's shell inherits).
void SetStartEnvironment(std::vector<std::string> environment);
const std::vector<std::string>& StartEnvironment();

}  // namespace app
