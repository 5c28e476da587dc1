// One writer per card file: the program holds the lock of its directory
// (platform/file_lock.h) while it may change the card file. A second program
// started on the same card file (another rizo3, or a cardtool command) finds
// it held and does not touch any file. This is the one place where the
// program takes and lets go of that lock.
//
// A normal start holds it for as long as it runs, from before the first file
// of the card file is opened or made until it ends (TakeCardFileLock into a
// lock of the caller's). A resident copy changes the card file in every
// pop-up, so it holds the lock from its install until it is unloaded or its
// host ends (the resident hold, kept here for the whole process); a normal
// start in the host's shell then finds it held.
#pragma once

#include <string>
#include <string_view>

#include "app/startup.h"
#include "platform/file_lock.h"
#include "platform/file_trust.h"

namespace app {

// Takes the exclusive lock of the card file in the program directory into
// `lock`. When another program holds it: the error beep, two lines naming
// the directory, and the end of the program with exit code 1. On a file
// system that keeps no locks the program goes on without one. A directory
// that another user owns or may write in (platform/file_trust.h) is refused
// first the same way, and so is a card file the user may not write (a
// read-only mount), which would otherwise end at the first file opened. With the lock held, the spill files
// that killed runs left in the directory are removed.
void TakeCardFileLock(platform::DirectoryLock& lock, StartupText& text);

// The resident hold: TakeCardFileLock into it.
void HoldCardFileForResident(StartupText& text);
// The same without the messages and the end: false when another program
// holds the lock of the card file in `dir`.
bool TryHoldCardFileForResident(const std::string& dir);
// Lets the resident hold go (nothing when none is held).
void ReleaseResidentHold();
// Whether the resident hold has the lock (not only went on without one).
bool ResidentHoldsCardFile();

// The two lines of a card file in a directory that is not the user's alone.
std::string CardFileRefusedLine(const std::string& dir);
inline constexpr std::string_view kOtherOwnerLine =
    "The folder belongs to another user: only its owner may change the card file.";
inline constexpr std::string_view kOthersMayWriteLine =
    "Other users may write in the folder: make it yours alone (chmod go-w) or sticky.";
inline constexpr std::string_view kCannotWriteLine =
    "It cannot be written here: a read-only file system, or files you may not write.";
std::string_view CardFileRefusedReason(platform::FolderTrust trust);

// The two lines of a card file in use.
std::string CardFileInUseLine(const std::string& dir);
inline constexpr std::string_view kCardFileInUseLine2 =
    "Another Cardello or cardtool is using it; only one may change it at a time.";

}  // namespace app
