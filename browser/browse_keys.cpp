#include "browser/browse_keys.h"

#include <optional>
#include <string>

#include "browser/browser_run.h"
#include "browser/menu_bar.h"
#include "cardfile/card_store.h"
#include "console/beeps.h"
#include "console/menu.h"
#include "console/timed_wait.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_actions.h"
#include "screen/colours.h"
#include "screen/key_table.h"
#include "screen/message_window.h"
#include "storage/btree_index.h"

namespace browser {
namespace {

namespace keys = platform::keys;

// The main entries of the menu, by their Alt keys.
enum MainEntry { kUtilities = 1, kSearch, kAdd, kEdit, kDelete, kPrint };
constexpr int kQuitEntry = 7;

// The menu bar at the remembered position, and the choice carried out.
void OpenMenu() {
  RunMenu();
  DispatchMenu();
}

// The main entry whose title on the menu bar a click of the left button
// hit (its Alt key opens it), 0 for other keys.
int ClickedMainEntry(int key) {
  if (key != keys::kMouseLeftButton) return 0;
  const std::optional<platform::ScreenPlace> place = platform::ClickPlace();
  return place ? console::MenuTitleAt(place->col, place->row) : 0;
}

void OpenMenuAt(int main) {
  console::MenuPosition& position = screen::Browser().menu_position;
  position.main = main;
  // Alt+U goes straight to Quit; the others keep the remembered sub-entry.
  if (main == kUtilities) position.sub = kQuitEntry;
  OpenMenu();
}

void RefuseMassDeleteInBrowse() {
  screen::ShowRefusal({10, 9, 70, 15}, {{11, "You can't Mass Delete Cards from the Browse Mode."},
                                        {13, "You must be in Search Mode for Mass Delete to work."}});
}

void RefuseRetagInBrowse() {
  // This one shows its window before it beeps.
  const screen::MessageWindow window({11, 9, 68, 16}, screen::Colours().alert,
                                     {{11, "Re-Tagging NOT available in Browse mode"},
                                      {13, "Use \"Ctrl-Home\" or \"Ctrl-End\" to Tag or Un-Tag ALL Cards"}});
  console::ErrorBeep();
  console::TimedWait();
}

// Browse Mode's own keys besides the letters; every other key is a card key
// (screen/card_actions.h).
using BrowseCommand = void (*)();
constexpr screen::KeyCommand<BrowseCommand> kBrowseKeys[] = {
    {keys::Alt('U'), [] { OpenMenuAt(kUtilities); }},
    {keys::Alt('S'), [] { OpenMenuAt(kSearch); }},
    {keys::Alt('A'), [] { OpenMenuAt(kAdd); }},
    {keys::Alt('E'), [] { OpenMenuAt(kEdit); }},
    {keys::Alt('D'), [] { OpenMenuAt(kDelete); }},
    {keys::Alt('P'), [] { OpenMenuAt(kPrint); }},
    {keys::kCtrlQ, Shutdown},
    {keys::kEsc, OpenMenu},
    {keys::kMouseRightButton, OpenMenu},
    {keys::kCtrlX, RefuseMassDeleteInBrowse},
    {keys::kCtrlR, RefuseRetagInBrowse},
};
static_assert(screen::EachKeyOnce(kBrowseKeys));

}  // namespace

void ZoomTo(char letter) {
  cardfile::CardStore& store = cardfile::Store();
  storage::ClearList(store.zoom_list);
  storage::MatchKeysAt(cardfile::IndexName(cardfile::CardIndex::LName), std::string(1, letter), 1,
                       store.zoom_list);
  const std::int32_t found = storage::FirstInList(store.zoom_list);
  if (found == 0) {
    // Staying on the card shown keeps what the commands act on in view.
    console::ErrorBeep();
    return;
  }
  store.CurrentRecNo = found;
  screen::PositionListAt(store.browse_list, found);
}

void HandleBrowseKey() {
  const int key = screen::Browser().LastKey;
  if (key >= 'A' && key <= 'Z') {
    ZoomTo(static_cast<char>(key));
    return;
  }
  if (const BrowseCommand command = screen::FindKeyCommand(kBrowseKeys, key)) {
    command();
    return;
  }
  if (const int main = ClickedMainEntry(key); main != 0) {
    OpenMenuAt(main);
    return;
  }
  screen::HandleCardKey(key, {cardfile::Store().browse_list, screen::AtListEnd::kWrap});
}

}  // namespace browser
