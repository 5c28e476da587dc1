// The ordinary, non-resident run of the program: what a start without
// options does after the program files are found.
#pragma once

#include <functional>

namespace app {

// Takes over the terminal (with the termination signals) and runs the card
// browser in it, syncing the card file as the sync settings say
// (app/program_sync.h). The program ends inside, in the browser's Shutdown; the exit
// code travels on to main as a platform::ProgramEnd. Without a usable
// terminal it says so on standard error and ends with exit code 1.
void RunNormalMode();

// Replaces what RunNormalMode does (tests of the start-up, which must not
// take over a terminal); an empty function puts the terminal run back.
void SetNormalModeRunner(std::function<void()> runner);

}  // namespace app
