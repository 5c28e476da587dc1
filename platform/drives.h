// The floppy drives A: and B: of the old machine, as folders of this one.
//
// Each drive stands for a folder named by an environment variable:
//   CARDELLO_DRIVE_A, CARDELLO_DRIVE_B
//     the folder that holds what the diskette in that drive would hold, for
//     example a mounted USB stick or a folder that is backed up elsewhere; a
//     relative name is taken from the current directory.
//     Unset or empty: the drive has no diskette. Whatever is asked of it
//     fails as it does for an empty drive.
//
// A name the user types may start with a drive: "A:CDLDATA.TXT",
// "b:\card.dat", "A:/sub/names.txt". Such a name is the drive's folder
// followed by the rest of the name, in which "\" separates folders as "/"
// does; a leading "\" or "/" (the root of the diskette) is the folder
// itself. Other drive letters are not mapped: the name stays as typed.
//
// "~" and a name starting with "~/" stand for the home folder, as in the
// shell: $HOME, or the account's home when HOME is unset or not absolute.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kDriveVariablePrefix = "CARDELLO_DRIVE_";

// 'A' or 'B' (either case) for a name that starts with that drive and a
// colon; nothing otherwise.
std::optional<char> MappedDriveOf(std::string_view name);

// The folder of drive A or B (either case), without a trailing "/"; nothing
// when the drive has none (its variable unset or empty, or another letter).
std::optional<std::string> DriveFolder(char letter);

// The name on this machine: the name as it stands when it names no drive
// and no home, the drive's folder and the rest for A: and B:, the home
// folder and the rest for "~/"; nothing when that drive has no folder.
std::optional<std::string> HostFileName(std::string_view name);

}  // namespace platform
