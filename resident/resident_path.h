// The resident path of the main procedure and the "/U" command, with their
// messages on standard output (the program's Text).
//
// ResidentPath: already installed? (then it ends), which swap store will be
// used, the hot key bound to `procedure`, the entry in the resident chain,
// the going-resident message, and StayResident; it does not return. When
// the program cannot stay resident it says so and ends with exit code 0.
//
// UnloadCommand finds the resident copy by name through the chain and makes
// it release and free itself in a remote pop-up; it returns after its
// messages (the caller ends with exit code 0), or ends the program itself
// when no copy is resident.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "resident/program.h"

namespace resident {

inline constexpr std::string_view kAlreadyInstalledText = "Cardello v3.0 is already installed";
inline constexpr std::string_view kUsingEmsText = "Using EMS memory for swap";
inline constexpr std::string_view kUsingXmsText = "Using XMS memory for swap";
inline constexpr std::string_view kForcedDiskText = "Memory swap disabled, Swapping to Disk";
inline constexpr std::string_view kNoMemoryText =
    "Not enough memory to use EMS or XMS, or no EMS or XMS found";
inline constexpr std::string_view kSwappingToDiskText = "Swapping to Disk";
inline constexpr std::string_view kHotKeyErrorText = "*** Error ***";
inline constexpr std::string_view kGoingResidentText =
    "Cardello is now going resident... press <Alt><Tab> to activate";
inline constexpr std::string_view kCannotGoResidentText = "** Error **  Unable to go resident!";
inline constexpr std::string_view kStandByText = "Please stand by ....";
inline constexpr std::string_view kAttemptingText = "Attempting to unload ";
inline constexpr std::string_view kNotResidentText = " is not currently resident, can't unload";
inline constexpr std::string_view kUnloadedText = " Successfully Unloaded";
inline constexpr std::string_view kUnableToUnloadText = "Unable to unload ";

// The going-resident line for a hot key: kGoingResidentText for the default
// Alt+Tab, the same sentence naming the keys to hold and press otherwise.
std::string GoingResidentLine(std::uint16_t hot_key);
// The keys of a hot-key code, each in angle brackets: the shift keys held
// (Ctrl, Alt, Left Shift, Right Shift), then the key ("<Ctrl><Alt><F1>").
std::string HotKeyName(std::uint16_t hot_key);

[[noreturn]] void ResidentPath(const Site& s, const std::string& swap_name1, const std::string& swap_name2,
                               std::function<void()> procedure);

void UnloadCommand(const Site& s);

// Makes the copy behind a descriptor release and free itself in a silent
// remote pop-up, as "/U" does; true when it is gone. Also for a host outside
// any program.
bool RemoteUnload(pc::Machine& m, pc::FarPtr descriptor);

}  // namespace resident
