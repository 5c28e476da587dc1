// One writer per card file: the program holds the lock of its directory
// (platform/file_lock.h) for as long as it runs, from before the first file
// of the card file is opened or made until it ends. A second program started
// on the same card file (another rizo3, or a cardtool command) finds it held
// and does not touch any file.
#pragma once

#include "app/startup.h"
#include "platform/file_lock.h"

namespace app {

// Takes the exclusive lock of the card file in the program directory into
// `lock`. When another program holds it: the error beep, two lines naming
// the directory, and the end of the program with exit code 1. On a file
// system that keeps no locks the program goes on without one.
void TakeCardFileLock(platform::DirectoryLock& lock, StartupText& text);

}  // namespace app
