#include "search/search_mode.h"

#include "cardfile/card_store.h"
#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/browser_state.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/main_screen.h"
#include "search/search_keys.h"
#include "storage/list_sets.h"

namespace search {
namespace {

namespace keys = platform::keys;

constexpr std::string_view kTagQuestion = "Limit search to Tagged Cards only? ";
constexpr int kNotFoundRow = 12;

bool EndsSearch(const screen::BrowserState& state) {
  // A pop-down cannot come from a key of Search Mode, but a run that is over
  // must not go on reading keys either way.
  return state.LastKey == keys::kEsc || state.LastKey == keys::kMouseRightButton || state.QuitRequested ||
         state.leave_search || state.PopDownRequested;
}

}  // namespace

SearchScope::SearchScope() : remembered_(cardfile::Store().CurrentRecNo) {
  screen::BrowserState& state = screen::Browser();
  state.leave_search = false;
  state.search_mode = true;
  state.LastKey = keys::kNone;
}

SearchScope::~SearchScope() {
  cardfile::CardStore& store = cardfile::Store();
  storage::ClearList(store.search_list);
  storage::ClearList(store.work_a);
  storage::ClearList(store.work_b);
  screen::Browser().search_mode = false;
}

bool ReadSearchText(int col, int row, int capacity, std::string& text) {
  console::StringEntry entry;
  entry.col = col;
  entry.row = row;
  entry.capacity = capacity;
  entry.upper_case = true;
  return !console::IsCancelKey(console::EditString(entry, text));
}

TagLimit AskTagLimit() {
  switch (screen::AskYesNoInWindow({17, 10, 63, 14}, 18, 12, kTagQuestion)) {
    case screen::Answer::kYes:
      return TagLimit::kTaggedOnly;
    case screen::Answer::kNo:
      return TagLimit::kAllCards;
    case screen::Answer::kCancel:
      break;
  }
  return TagLimit::kCancelled;
}

const storage::RecordList& LimitToTagged(TagLimit limit, const storage::RecordList& matches,
                                         storage::RecordList& limited) {
  if (limit != TagLimit::kTaggedOnly) return matches;
  storage::RecordList tagged;
  cardfile::FindTagged(tagged);
  storage::IntersectLists(matches, tagged, limited);
  storage::ClearList(tagged);
  return limited;
}

void ShowSearchResult(const SearchScope& search, const NotFound& not_found, std::string_view listing) {
  cardfile::CardStore& store = cardfile::Store();
  store.CurrentRecNo = storage::FirstInList(store.search_list);
  if (store.CurrentRecNo == 0) {
    screen::ShowTimedMessage(not_found.area, screen::Colours().alert, {{kNotFoundRow, not_found.text}});
    store.CurrentRecNo = search.remembered();
    screen::ShowTagMark();
    return;
  }
  screen::WriteModeLine(std::to_string(storage::CountList(store.search_list)) + std::string(listing));
  RunSearchLoop();
}

void RunSearchLoop() {
  screen::BrowserState& state = screen::Browser();
  cardfile::CardStore& store = cardfile::Store();
  do {
    screen::LoadShownCard();
    screen::ShowCurrentCard();
    platform::SetCursorPos(1, 1);
    platform::SetCursorVisible(false);
    state.LastKey = platform::ReadKey();
    HandleSearchKey();
  } while (!EndsSearch(state));
  screen::PositionListAt(store.browse_list, store.CurrentRecNo);
}

}  // namespace search
