#include "search/search_keys.h"

#include <optional>

#include "cardfile/card_store.h"
#include "console/menu.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_actions.h"
#include "screen/colours.h"
#include "screen/key_table.h"
#include "screen/message_window.h"
#include "search/mass_delete.h"

namespace search {
namespace {

namespace keys = platform::keys;

// The menu cannot be reached from Search Mode: each Alt key of the menu bar
// says what to do instead.
void RefuseUtilities() {
  screen::ShowRefusal({15, 9, 65, 15}, {{11, "You can't use the UTILITIES from the Search Mode."},
                                        {13, "Return to the Browse Mode to use UTILITIES."}});
}

void RefuseSearch() {
  screen::ShowRefusal({10, 9, 70, 15}, {{11, "You are already in Search Mode!"},
                                        {13, "To perform another Search, first return to Browse Mode"}});
}

void RefuseAdd() {
  screen::ShowRefusal({15, 9, 65, 15}, {{11, "You can't ADD a card from the Search Mode."},
                                        {13, "Return to the Browse Mode to ADD a Card."}});
}

void RefuseEdit() {
  screen::ShowRefusal({10, 9, 70, 15}, {{11, "To EDIT a card from the Search Mode"},
                                        {13, "Press \"Ctrl-E\". This will EDIT the current Card."}});
}

void RefuseDelete() {
  screen::ShowRefusal({10, 9, 70, 16}, {{11, "To DELETE a card from the Search Mode"},
                                        {13, "Press \"Ctrl-D\". This will DELETE the current Card."},
                                        {14, "or Press \"Ctrl-X\" to Delete ALL TAGGED CARDS."}});
}

void RefusePrint() {
  screen::ShowRefusal({15, 9, 65, 15}, {{11, "You can't PRINT from the Search Mode."},
                                        {13, "Return to the Browse Mode to PRINT."}});
}

// Ctrl+Q: the search loop ends first, then the browse loop quits.
void AskToQuit() { screen::Browser().QuitRequested = true; }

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

// Search Mode's own keys; every other key is a card key
// (screen/card_actions.h). Letters, Esc and the right button are in neither
// table and do nothing here: the search loop ends on the last two
// (search_mode.h).
using SearchCommand = void (*)();
// clang-format off
constexpr screen::KeyCommand<SearchCommand> kSearchKeys[] = {
    {keys::Alt('U'), RefuseUtilities},
    {keys::Alt('S'), RefuseSearch},
    {keys::Alt('A'), RefuseAdd},
    {keys::Alt('E'), RefuseEdit},
    {keys::Alt('D'), RefuseDelete},
    {keys::Alt('P'), RefusePrint},
    {keys::kCtrlQ,   AskToQuit},
    {keys::kCtrlX,   MassDelete},
    {keys::kCtrlR,   RetagSearchList},
};
// clang-format on
static_assert(screen::EachKeyOnce(kSearchKeys));

// A click of the left button on a title of the menu bar means what that
// title's Alt key means here (its refusal); elsewhere it turns the card.
int KeyOfClick(int key) {
  if (key != keys::kMouseLeftButton) return key;
  const std::optional<platform::ScreenPlace> place = platform::ClickPlace();
  const int title = place ? console::MenuTitleAt(place->col, place->row) : 0;
  static constexpr char kTitleKeys[] = {'U', 'S', 'A', 'E', 'D', 'P'};
  if (title < 1 || title > static_cast<int>(sizeof kTitleKeys)) return key;
  return keys::Alt(kTitleKeys[title - 1]);
}

}  // namespace

void HandleSearchKey() {
  const int key = KeyOfClick(screen::Browser().LastKey);
  if (const SearchCommand command = screen::FindKeyCommand(kSearchKeys, key)) {
    command();
    return;
  }
  screen::HandleCardKey(key, {cardfile::Store().search_list, screen::AtListEnd::kStop});
}

}  // namespace search
