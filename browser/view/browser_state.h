// The state of one browser run that the browse loop shares with the commands
// below it (searches, mass delete, printing, the utilities).
//
// The search loop walks the search list with the same key handler as the
// browse loop: it reads a key into LastKey and calls CallBrowseKeyHandler(),
// which runs the handler the browser installed (HandleBrowseKey). Keeping
// the handler behind this slot lets those commands link only this library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console/menu.h"
#include "storage/record_list.h"

namespace browser {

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
  // The envelope printing's return address, emptied at every run.
  std::array<std::string, 4> return_address;
  // HandleBrowseKey, installed by the browser.
  std::function<void()> browse_key_handler;
};

// The program-wide state, and a fresh one (for tests).
BrowserState& Browser();
void ResetBrowserState();

// Carries out LastKey in the current mode (nothing when no handler is set).
void CallBrowseKeyHandler();

bool InSearchMode();
// The search list in Search Mode, the browse list in Browse Mode.
storage::RecordList& CurrentList();

// Walks the list from its first element until the element is `record` or
// the list ends, leaving the position there.
void PositionListAt(storage::RecordList& list, std::int32_t record);

// Removes `record` from the list when it is in it; the element after it
// becomes current. True when it was removed.
bool RemoveFromList(storage::RecordList& list, std::int32_t record);

}  // namespace browser
