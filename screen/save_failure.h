// A save of the card file that failed (Ctrl+S, quitting, the save before a
// backup): the window that says the cards could not be saved, why in words
// (the disk full, the quota used up, an I/O error), and what the user can do.
// The changes stay in memory meanwhile, and the card file on the disk is as
// at its last completed save (cardfile::SaveCardFile).
#pragma once

#include <string>

#include "storage/journal.h"

namespace screen {

// Why, in words: "The disk is full.", "Your disk quota is used up.", "The
// disk reported an I/O error."...
std::string SaveFailureReason(const storage::SaveFailure& failure);

// After Ctrl+S (or before a backup): the alert window with the reason,
// saying the changes are kept and Ctrl+S saves them once there is room; the
// error beep, then a key.
void ShowSaveFailure(const storage::SaveFailure& failure);

// While quitting: the same window asking "Save again? " with "(Y)es (N)o",
// Yes lit. True for Yes (or Enter): the user made room and the save is to be
// tried anew; No or Esc quits with the last save kept.
bool AskSaveAgain(const storage::SaveFailure& failure);

// The lines left on the terminal after a run that ended without its last
// changes saved: kNotSavedLine, the reason, kLastSaveKeptLine.
inline constexpr std::string_view kNotSavedLine = "The cards could not be saved:";
inline constexpr std::string_view kLastSaveKeptLine = "The next start finds the cards as at their last save.";

}  // namespace screen
