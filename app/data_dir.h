// Where the card file lives.
//
// A copy of the program in a directory its user can write (the build folder,
// a copy in ~/bin, a folder on a stick) keeps its card file beside itself.
// An installed copy cannot do that: its directory belongs to the system, so
// its card file goes to the user's data directory, $XDG_DATA_HOME/cardello
// (~/.local/share/cardello when XDG_DATA_HOME is unset), made with mode 0700
// when it is first needed. CARDELLO_DIR names a directory explicitly and wins
// over both; the program then need not be found at all.
//
// The directory chosen is the program directory of the file-name table, so
// the card file, the note pad, the indexes, the import backup and the swap
// files all go there. A card file moved away from the program also takes the
// record-list spill files along; beside the program they stay in the
// current directory, as they always have.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view kCardDirVariable = "CARDELLO_DIR";

// The value of the environment variable `name` (letter case counts, the
// first entry wins); empty when there is none.
std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name);

// The directory named by CARDELLO_DIR, relative names taken from
// current_dir, ending in "/"; nothing when the variable is unset or empty
// (or relative while the current directory is unknown).
std::optional<std::string> NamedDataDir(const std::vector<std::string>& environment,
                                        const std::filesystem::path& current_dir);

// True when a copy found in program_dir keeps its card file there: the
// directory is writable and is none of the system's program directories
// (/usr/bin, /usr/local/bin and their kin), which are the package manager's
// even for root.
bool KeepsCardFileBeside(std::string_view program_dir, bool writable);

// The user's directory for the card file: $XDG_DATA_HOME/cardello/ when
// XDG_DATA_HOME is absolute, otherwise HOME/.local/share/cardello/ with HOME
// from the environment when absolute and account_home otherwise. Nothing
// when no absolute home is known.
std::optional<std::string> UserDataDir(const std::vector<std::string>& environment,
                                       std::string_view account_home);

}  // namespace app
