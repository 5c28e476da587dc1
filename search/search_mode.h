// What every search does once it has read what to look for: the question
// whether to keep only the tagged cards, the result put in the search list,
// and then either the search's not-found window or its mode line and the
// Search Mode loop, which walks the search list with the browse keys until
// Esc, the right mouse button, a quit or a mass delete ends it. Browse Mode
// then goes on from the card shown last.
//
// A search runs as:
//   const std::int32_t remembered = EnterSearchMode();
//   ... read the text, query the indexes, AskTagLimit, fill the search list ...
//   ShowSearchResult(remembered, not_found, listing);
//   LeaveSearch();
// and calls LeaveSearch on every way out (a cancelled prompt too).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/message_window.h"
#include "storage/record_list.h"

namespace search {

// Leave-search off, search-mode on, LastKey := none. Returns CurrentRecNo,
// the card to come back to when nothing is found or the user cancels.
std::int32_t EnterSearchMode();

// Reads one search text with the string prompt at (col,row), at most
// `capacity` characters, upper-cased as typed. False when the prompt ended
// with Esc or the right mouse button.
bool ReadSearchText(int col, int row, int capacity, std::string& text);

enum class TagLimit { kAllCards, kTaggedOnly, kCancelled };

// "Limit search to Tagged Cards only? " in the window (17,10)-(63,14), No
// highlighted; Esc or the right mouse button cancel.
TagLimit AskTagLimit();

// `matches` itself for every card, or `limited` filled with the matches that
// are tagged (in the order of `matches`).
const storage::RecordList& LimitToTagged(TagLimit limit, const storage::RecordList& matches,
                                         storage::RecordList& limited);

// The not-found window: its area and its line, centred on row 12.
struct NotFound {
  browser::WindowArea area;
  std::string text;
};

// With the search list filled: CurrentRecNo := its first card. An empty list
// shows the not-found window in the alert colours (timed wait), puts back
// `remembered` and shows or clears the tag mark. Otherwise the mode line
// gets the number of cards followed by `listing`, and the Search Mode loop
// runs; after it the browse list stands on the card shown last.
void ShowSearchResult(std::int32_t remembered, const NotFound& not_found, std::string_view listing);

// Empties the search list and the store's work lists.
void LeaveSearch();

// The loop alone: read and show card CurrentRecNo (an empty card for 0),
// read a key into LastKey as it comes and hand it to the browse-key handler,
// until Esc, the right mouse button, QuitRequested or the leave-search flag.
// Then the browse list is positioned at CurrentRecNo.
void RunSearchLoop();

}  // namespace search
