// What every search does once it has read what to look for: the question
// whether to keep only the tagged cards, the result put in the search list,
// and then either the search's not-found window or its mode line and the
// Search Mode loop, which walks the search list with the keys of Search Mode
// (search_keys.h) until Esc, the right mouse button, a quit or a mass delete
// ends it. Browse Mode then goes on from the card shown last.
//
// A search runs as:
//   const SearchScope search;
//   ... read the text (return when it is cancelled), query the indexes,
//   AskTagLimit, fill the search list ...
//   ShowSearchResult(search, not_found, listing);
// and the scope leaves Search Mode on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/message_window.h"
#include "storage/record_list.h"

namespace search {

// One search: the constructor enters Search Mode (leave-search off, search
// mode on, LastKey none) and remembers CurrentRecNo, the card to come back to
// when nothing is found or the user cancels; the end of the scope leaves it
// (the search list and the store's work lists emptied, search mode off).
class SearchScope {
 public:
  SearchScope();
  ~SearchScope();
  SearchScope(const SearchScope&) = delete;
  SearchScope& operator=(const SearchScope&) = delete;
  std::int32_t remembered() const { return remembered_; }

 private:
  std::int32_t remembered_;
};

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
  screen::WindowArea area;
  std::string text;
};

// With the search list filled: CurrentRecNo := its first card. An empty list
// shows the not-found window in the alert colours (timed wait), puts back
// the card the search remembered and shows or clears the tag mark. Otherwise the mode line
// gets the number of cards followed by `listing`, and the Search Mode loop
// runs; after it the browse list stands on the card shown last.
void ShowSearchResult(const SearchScope& search, const NotFound& not_found, std::string_view listing);

// The loop alone: read and show card CurrentRecNo (an empty card for 0),
// read a key into LastKey as it comes and carry it out (HandleSearchKey),
// until Esc, the right mouse button, QuitRequested or the leave-search flag.
// Then the browse list is positioned at CurrentRecNo.
void RunSearchLoop();

}  // namespace search
