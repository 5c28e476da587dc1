// The state of one browser run that the browse loop shares with the commands
// it reaches (searches, mass delete, printing, the utilities).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/menu.h"
#include "storage/record_list.h"

namespace screen {

inline constexpr int kFrontSide = 1;
inline constexpr int kBackSide = 2;

// The menu position at the start of every run: Add / Add card.
inline constexpr console::MenuPosition kStartMenuPosition{3, 1};

struct BrowserState {
  int CurrentSide = kFrontSide;  // the side of the card shown
  int LastKey = 0;               // the key being handled; 0 = none
  bool search_mode = false;      // on while a search list is walked
  bool leave_search = false;     // set by mass delete to end the search loop
  bool QuitRequested = false;
  bool PopDownRequested = false;
  console::MenuPosition menu_position = kStartMenuPosition;
};

// The program-wide state, and a fresh one (for tests).
BrowserState& Browser();
void ResetBrowserState();

// Walks the list from its first element until the element is `record` or
// the list ends, leaving the position there.
void PositionListAt(storage::RecordList& list, std::int32_t record);

// Removes `record` from the list when it is in it; the element after it
// becomes current. True when it was removed.
bool RemoveFromList(storage::RecordList& list, std::int32_t record);

}  // namespace screen
