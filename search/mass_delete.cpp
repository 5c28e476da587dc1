#include "search/mass_delete.h"

#include "cardfile/card_store.h"
#include "console/beeps.h"
#include "screen/browser_state.h"
#include "screen/colours.h"
#include "screen/message_window.h"

namespace search {
namespace {

using screen::WindowArea;

constexpr std::string_view kFirstQuestion = "DELETE ALL CARDS IN SEARCH MODE? ";
constexpr std::string_view kSecondQuestion = "*** ARE YOU SURE? *** ";
constexpr std::string_view kDeleted = "All Cards in Search Deleted!";
constexpr std::string_view kNothingDeleted = "No cards Deleted!";
constexpr WindowArea kMessageArea{15, 9, 65, 13};
constexpr int kMessageRow = 11;

// Yes only after Y, y, or Enter on Yes (No is highlighted at first; Esc and
// the right mouse button mean No), with two error beeps once the window is up.
bool WarnAndAsk(const WindowArea& area, int col, int row, std::string_view question) {
  return screen::AskYesNoInWindow(area, col, row, question, 2) == screen::Answer::kYes;
}

void DeleteSearchList() {
  cardfile::CardStore& store = cardfile::Store();
  for (std::int32_t r = storage::FirstInList(store.search_list); r != 0;
       r = storage::NextInList(store.search_list)) {
    // DeleteCard takes the keys to remove from `Card`.
    cardfile::ReadCard(r);
    cardfile::DeleteCard(r);
  }
}

}  // namespace

void MassDelete() {
  screen::BrowserState& state = screen::Browser();
  cardfile::CardStore& store = cardfile::Store();
  if (WarnAndAsk({10, 20, 70, 22}, 19, 21, kFirstQuestion) &&
      WarnAndAsk({20, 20, 60, 22}, 26, 21, kSecondQuestion)) {
    DeleteSearchList();
    screen::ShowTimedMessage(kMessageArea, screen::Colours().alert, {{kMessageRow, kDeleted}});
    cardfile::BuildBrowseList();
    store.card.Clear();
    store.CurrentRecNo = storage::FirstInList(store.browse_list);
    state.leave_search = true;
    return;
  }
  console::ErrorBeep();
  screen::ShowTimedMessage(kMessageArea, screen::Colours().notice, {{kMessageRow, kNothingDeleted}});
  state.leave_search = false;
}

}  // namespace search
