// The ordinary, non-resident run of the program: what a start without
// options does after the program files are found.
#pragma once

namespace app {

// Runs the normal mode. It returns when the run is over; ending the program
// from inside it (EndProgram) is just as good.
void RunNormalMode();

}  // namespace app
