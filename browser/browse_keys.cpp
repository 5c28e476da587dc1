#include "browser/browse_keys.h"

#include <string>

#include "browser/browser_run.h"
#include "browser/card_edit.h"
#include "browser/menu_bar.h"
#include "browser/menu_commands.h"
#include "cardfile/card_store.h"
#include "console/beeps.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/help_screens.h"
#include "screen/message_window.h"
#include "screen/note_pad.h"
#include "storage/btree_index.h"

namespace browser {
namespace {

namespace keys = platform::keys;
using cardfile::CardField;

constexpr int kSavePauseMs = 300;

// The main entries of the menu, by their Alt keys.
enum MainEntry { kUtilities = 1, kSearch, kAdd, kEdit, kDelete, kPrint };
constexpr int kQuitEntry = 7;

void RefuseAltInSearch(int key) {
  switch (key) {
    case keys::Alt('U'):
      ShowRefusal({15, 9, 65, 15}, {{11, "You can't use the UTILITIES from the Search Mode."},
                                    {13, "Return to the Browse Mode to use UTILITIES."}});
      break;
    case keys::Alt('S'):
      ShowRefusal({10, 9, 70, 15}, {{11, "You are already in Search Mode!"},
                                    {13, "To perform another Search, first return to Browse Mode"}});
      break;
    case keys::Alt('A'):
      ShowRefusal({15, 9, 65, 15}, {{11, "You can't ADD a card from the Search Mode."},
                                    {13, "Return to the Browse Mode to ADD a Card."}});
      break;
    case keys::Alt('E'):
      ShowRefusal({10, 9, 70, 15}, {{11, "To EDIT a card from the Search Mode"},
                                    {13, "Press \"Ctrl-E\". This will EDIT the current Card."}});
      break;
    case keys::Alt('D'):
      ShowRefusal({10, 9, 70, 16}, {{11, "To DELETE a card from the Search Mode"},
                                    {13, "Press \"Ctrl-D\". This will DELETE the current Card."},
                                    {14, "or Press \"Ctrl-X\" to Delete ALL TAGGED CARDS."}});
      break;
    case keys::Alt('P'):
      ShowRefusal({15, 9, 65, 15}, {{11, "You can't PRINT from the Search Mode."},
                                    {13, "Return to the Browse Mode to PRINT."}});
      break;
    default:
      break;
  }
}

// The main entry an Alt key opens, 0 for other keys.
int AltMainEntry(int key) {
  switch (key) {
    case keys::Alt('U'): return kUtilities;
    case keys::Alt('S'): return kSearch;
    case keys::Alt('A'): return kAdd;
    case keys::Alt('E'): return kEdit;
    case keys::Alt('D'): return kDelete;
    case keys::Alt('P'): return kPrint;
    default: return 0;
  }
}

void OpenMenuAt(int main) {
  console::MenuPosition& position = Browser().menu_position;
  position.main = main;
  // Alt+U goes straight to Quit; the others keep the remembered sub-entry.
  if (main == kUtilities) position.sub = kQuitEntry;
  RunMenu();
  DispatchMenu();
}

void RefuseMassDeleteInBrowse() {
  ShowRefusal({10, 9, 70, 15}, {{11, "You can't Mass Delete Cards from the Browse Mode."},
                                {13, "You must be in Search Mode for Mass Delete to work."}});
}

void RefuseRetagInBrowse() {
  // This one shows its window before it beeps.
  const MessageWindow window({11, 9, 68, 16}, Colours().alert,
                             {{11, "Re-Tagging NOT available in Browse mode"},
                              {13, "Use \"Ctrl-Home\" or \"Ctrl-End\" to Tag or Un-Tag ALL Cards"}});
  console::ErrorBeep();
  console::TimedWait();
}

// The step of Up and Down: Browse Mode wraps at the ends, Search Mode stays.
void MoveInList(bool forward) {
  storage::RecordList& list = CurrentList();
  std::int32_t record = forward ? storage::NextInList(list) : storage::PrevInList(list);
  if (record == 0) {
    const bool wrap = !InSearchMode();
    record = (forward == wrap) ? storage::FirstInList(list) : storage::LastInList(list);
  }
  cardfile::Store().CurrentRecNo = record;
}

void ToggleTag() {
  cardfile::CardStore& store = cardfile::Store();
  if (store.CurrentRecNo == 0) {
    console::ErrorBeep();
    return;
  }
  cardfile::SetCardTag(store.CurrentRecNo, store.card.Get(CardField::Tag) == "1" ? "0" : "1");
}

void TagList(storage::RecordList& list, std::string_view tag) {
  for (std::int32_t r = storage::FirstInList(list); r != 0; r = storage::NextInList(list)) {
    cardfile::ReadCard(r);
    cardfile::SetCardTag(r, tag);
  }
}

void RetagSearchList() {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t remembered = store.CurrentRecNo;
  MessageWindow notice({15, 9, 65, 15}, Colours().notice,
                       {{11, "Removing Tags from ALL cards"}, {13, "and Re-Tagging current list"}});
  TagList(store.browse_list, "0");
  TagList(store.search_list, "1");
  notice.Close();
  store.CurrentRecNo = remembered;
}

void SaveCards() {
  const MessageWindow notice({20, 9, 60, 15}, Colours().notice,
                             {{11, "Please wait"}, {13, "Copying data from memory to disk"}});
  platform::Delay(kSavePauseMs);
  cardfile::SaveToDisk();
}

void TurnTo(int side) {
  if (Browser().CurrentSide == side) {
    console::ErrorBeep();
    return;
  }
  TurnCard();
}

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
  PositionListAt(store.browse_list, found);
}

void TagCurrentList(bool tag) {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t remembered = store.CurrentRecNo;
  MessageWindow notice =
      tag ? MessageWindow({20, 10, 60, 14}, Colours().notice, {{12, "Please Wait while tagging all Cards!"}})
          : MessageWindow({15, 10, 65, 14}, Colours().notice,
                          {{12, "Please Wait while removing tags from all Cards!"}});
  TagList(CurrentList(), tag ? "1" : "0");
  notice.Close();
  store.CurrentRecNo = remembered;
}

void HandleBrowseKey() {
  const int key = Browser().LastKey;
  const bool search = InSearchMode();

  if (key >= 'A' && key <= 'Z') {
    if (!search) ZoomTo(static_cast<char>(key));
    return;
  }
  if (const int main = AltMainEntry(key); main != 0) {
    if (search) {
      RefuseAltInSearch(key);
    } else {
      OpenMenuAt(main);
    }
    return;
  }
  switch (key) {
    case keys::kPgUp:
      TurnTo(kFrontSide);
      break;
    case keys::kPgDn:
      TurnTo(kBackSide);
      break;
    case keys::kMouseLeftButton:
      TurnCard();
      break;
    case keys::kUp:
    case keys::kMouseUp:
      MoveInList(false);
      break;
    case keys::kDown:
    case keys::kMouseDown:
      MoveInList(true);
      break;
    case keys::kCtrlQ:
      if (search) {
        Browser().QuitRequested = true;
      } else {
        Shutdown();
      }
      break;
    case keys::kEsc:
    case keys::kMouseRightButton:
      // In Search Mode the search loop ends on these.
      if (!search) {
        RunMenu();
        DispatchMenu();
      }
      break;
    case keys::kCtrlX:
      if (search) {
        RunMassDelete();
      } else {
        RefuseMassDeleteInBrowse();
      }
      break;
    case keys::kCtrlD:
      DeleteCurrentCard();
      break;
    case keys::kCtrlE:
      EditCurrentCard();
      break;
    case keys::kCtrlT:
      ToggleTag();
      break;
    case keys::kCtrlHome:
      TagCurrentList(true);
      break;
    case keys::kCtrlEnd:
      TagCurrentList(false);
      break;
    case keys::kCtrlR:
      if (search) {
        RetagSearchList();
      } else {
        RefuseRetagInBrowse();
      }
      break;
    case keys::kF1:
      ShowGeneralHelp();
      break;
    case keys::kCtrlS:
      SaveCards();
      break;
    case keys::kF5:
      OpenNotePad();
      break;
    default:
      break;
  }
}

}  // namespace browser
