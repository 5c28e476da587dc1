// The backup (Utilities / Backup): CARD.DAT and NOTEPAD.DAT of the program's
// directory copied byte for byte as card.dat and notepad.dat into the root
// of floppy drive A or B, that is into the folder the drive stands for
// (platform/drives.h). The index files are not copied; after the two files
// are put back, Reindex makes them again.
//
// Every buffered page is written first, so the copies hold every change
// made so far. A drive without a folder, a folder that is not there or
// cannot be written, and one that fills up during a copy all end in
// "*** Backup Failed! ***", as an empty, write-protected or full diskette
// did (for a drive without a folder the window also names the variable to
// set); the part of a file written before a folder filled up stays there. The
// note pad is not copied when the card file's copy failed. Another error
// while reading or writing ends in the I/O error report.
#pragma once

#include <string>
#include <string_view>

namespace utilities {

inline constexpr std::string_view kBackupSavedText = "*** Data Files Saved ***";
inline constexpr std::string_view kBackupFailedText = "*** Backup Failed! ***";
// "Set CARDELLO_DRIVE_A to its folder", for drive 'A' or 'B'.
std::string NoDriveFolderText(char drive);

void BackupDataFiles();

}  // namespace utilities
