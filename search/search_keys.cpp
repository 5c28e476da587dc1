#include "search/search_keys.h"

#include "cardfile/card_store.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_actions.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "search/mass_delete.h"

namespace search {
namespace {

namespace keys = platform::keys;

// The menu cannot be reached from Search Mode: each Alt key of the menu bar
// says what to do instead. False for every other key.
bool RefuseMenuKey(int key) {
  switch (key) {
    case keys::Alt('U'):
      screen::ShowRefusal({15, 9, 65, 15}, {{11, "You can't use the UTILITIES from the Search Mode."},
                                            {13, "Return to the Browse Mode to use UTILITIES."}});
      return true;
    case keys::Alt('S'):
      screen::ShowRefusal({10, 9, 70, 15}, {{11, "You are already in Search Mode!"},
                                            {13, "To perform another Search, first return to Browse Mode"}});
      return true;
    case keys::Alt('A'):
      screen::ShowRefusal({15, 9, 65, 15}, {{11, "You can't ADD a card from the Search Mode."},
                                            {13, "Return to the Browse Mode to ADD a Card."}});
      return true;
    case keys::Alt('E'):
      screen::ShowRefusal({10, 9, 70, 15}, {{11, "To EDIT a card from the Search Mode"},
                                            {13, "Press \"Ctrl-E\". This will EDIT the current Card."}});
      return true;
    case keys::Alt('D'):
      screen::ShowRefusal({10, 9, 70, 16}, {{11, "To DELETE a card from the Search Mode"},
                                            {13, "Press \"Ctrl-D\". This will DELETE the current Card."},
                                            {14, "or Press \"Ctrl-X\" to Delete ALL TAGGED CARDS."}});
      return true;
    case keys::Alt('P'):
      screen::ShowRefusal({15, 9, 65, 15}, {{11, "You can't PRINT from the Search Mode."},
                                            {13, "Return to the Browse Mode to PRINT."}});
      return true;
    default:
      return false;
  }
}

// Ctrl+R: every card untagged, then the cards of the search tagged.
void RetagSearchList() {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t remembered = store.CurrentRecNo;
  {
    const screen::WorkNotice notice(
        {15, 9, 65, 15}, {{11, "Removing Tags from ALL cards"}, {13, "and Re-Tagging current list"}});
    screen::SetTagOfList(store.browse_list, "0");
    screen::SetTagOfList(store.search_list, "1");
  }
  store.CurrentRecNo = remembered;
}

}  // namespace

void HandleSearchKey() {
  screen::BrowserState& state = screen::Browser();
  const int key = state.LastKey;
  if (RefuseMenuKey(key)) return;
  switch (key) {
    case keys::kCtrlQ:
      state.QuitRequested = true;
      break;
    case keys::kCtrlX:
      MassDelete();
      break;
    case keys::kCtrlR:
      RetagSearchList();
      break;
    default:
      screen::HandleCardKey(key, {cardfile::Store().search_list, screen::AtListEnd::kStop});
      break;
  }
}

}  // namespace search
