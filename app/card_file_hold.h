// The card file's one writer while a resident copy is installed.
//
// A resident copy changes the card file in every pop-up, so from its install
// until it is unloaded (or its host ends) it holds the writer's lock of the
// card file's directory, and a normal start of the program on the same card
// file (in the host's shell or anywhere else) finds it held, says so and
// ends. This is the one place where the lock is taken and let go.
//
// The lock is flock(2) on a descriptor of the directory, kept open (and not
// inherited by other programs) for as long as it is held; a lock of another
// descriptor of the same directory conflicts with it, also inside one
// process.
#pragma once

#include <string>

#include "app/startup.h"

namespace app {

// Takes the lock of the card file in `dir` for this process; false when
// another holds it. A file system that keeps no locks lets it go on without.
bool HoldCardFile(const std::string& dir);
// Lets it go (nothing when none is held).
void ReleaseCardFile();
bool CardFileHeld();

// For a start that is about to change the card file in the program
// directory: takes the lock, or, when another program holds it, the error
// beep, the two lines that say so and the end of the program with exit
// code 1.
void HoldCardFileOrEnd(StartupText& text);

// The two lines of a card file in use.
std::string CardFileInUseLine(const std::string& dir);
inline constexpr std::string_view kCardFileInUseLine2 =
    "Another Cardello or cardtool is using it; only one may change it at a time.";

}  // namespace app
