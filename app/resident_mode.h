// The resident options: going resident ("/L", "/1", "/D", "/H", "/M", "/X")
// and unloading ("/U").
//
// On a simulated PC (the program started there, as the tests and a pop-up
// host do) they run the resident path and the unload command with their
// messages and exit codes, the card browser being what the hot key pops up.
// Their messages go to the output the program was started with there
// (resident::RunOnPc).
//
// Started from a Linux shell, this release has no host that keeps the
// program resident over the terminal. It installs the program on a
// simulated PC of its own, with EMS, XMS and the program directory as its
// disk, with every message of the resident path; then it says that the
// pop-up over a terminal comes in a later release, unloads the copy again
// (so no swap file is left) and ends with the exit code of the install.
// "/U" finds nothing resident there and says so.
#pragma once

#include "app/startup.h"

namespace app {

[[noreturn]] void RunResidentMode(StartupText& text);
[[noreturn]] void RunUnloadCommand(StartupText& text);

// What the hot key runs in a pop-up.
void PopupBrowser();

}  // namespace app
