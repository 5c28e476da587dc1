#include "browser/card_edit.h"

#include <string>

#include "cardfile/card_store.h"
#include "cardfile/name_query.h"
#include "console/beeps.h"
#include "console/window_stack.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/browser_state.h"
#include "screen/card_forms.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/main_screen.h"
#include "screen/message_window.h"
#include "screen/name_prompt.h"

namespace browser {
namespace {

namespace keys = platform::keys;

constexpr std::string_view kAddMode = "Add Mode";
constexpr std::string_view kEditMode = "Edit Mode";
constexpr std::string_view kDeleteMode = "Delete Mode";
constexpr std::string_view kEditPrompt = "Enter the Name to Edit: ";
constexpr std::string_view kDeletePrompt = "Enter the Name to Delete: ";
constexpr std::string_view kDeleteQuestion = "DELETE THIS CARD ? ";

bool EndsEditing(int key) { return key == keys::kF10 || key == keys::kEsc || key == keys::kMouseRightButton; }

MessageWindow ShowDeletingWindow() {
  return MessageWindow({20, 10, 60, 14}, Colours().notice, {{12, "Card is being deleted"}});
}

void ShowTagMarkIfFront() {
  if (Browser().CurrentSide == kFrontSide) ShowTagMark();
}

// Edit Mode on card CurrentRecNo: read it, keep the old-card copy, run the
// editing loop and store the change after F10.
void EditStoredCard() {
  BrowserState& state = Browser();
  cardfile::CardStore& store = cardfile::Store();
  WriteModeLine(kEditMode);
  WriteEditKeyLine();
  cardfile::ReadCard(store.CurrentRecNo);
  store.old_card = store.card;
  ShowTagMarkIfFront();
  RunEditingLoop();
  if (state.LastKey == keys::kF10) cardfile::ChangeCard();
  WriteBrowseKeyLine();
}

void EnterDeleteMode() {
  WriteModeLine(kDeleteMode);
  platform::SetCursorPos(1, 1);
}

}  // namespace

void RunEditingLoop() {
  BrowserState& state = Browser();
  do {
    if (state.CurrentSide == kFrontSide) {
      EditFront();
    } else {
      EditBack();
    }
  } while (!EndsEditing(state.LastKey));
}

bool AskDeleteCard() { return AskYesNoInWindow({25, 20, 55, 22}, 26, 21, kDeleteQuestion) == Answer::kYes; }

void AddCards() {
  BrowserState& state = Browser();
  cardfile::CardStore& store = cardfile::Store();
  for (;;) {
    CloseCardWindow();
    DrawFront();
    state.LastKey = keys::kNone;
    store.card.Clear();
    ShowTagMark();
    SavedKeyLine key_line;
    WriteEditKeyLine();
    WriteModeLine(kAddMode);
    RunEditingLoop();
    key_line.Restore();
    WriteBrowseKeyLine();
    if (state.LastKey != keys::kF10) break;
    cardfile::AddCard();
    // Up and Down go on from the card just added.
    PositionListAt(store.browse_list, store.CurrentRecNo);
  }
}

void EditCurrentCard() {
  BrowserState& state = Browser();
  cardfile::CardStore& store = cardfile::Store();
  if (store.CurrentRecNo == 0) {
    console::ErrorBeep();
    return;
  }
  EditStoredCard();
  state.LastKey = keys::kNone;
}

void EditByName() {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t remembered = store.CurrentRecNo;
  ShowEmptyFront();
  WriteRowSixPrompt(kEditPrompt);
  std::string first;
  std::string last;
  cardfile::NameMatches matches;
  if (ReadNames(first, last)) {
    cardfile::FindByName(first, last, matches);
    store.CurrentRecNo = storage::FirstInList(matches.both);
    if (store.CurrentRecNo == 0) {
      ShowNameNotFound(first, last);
      store.CurrentRecNo = remembered;
      ShowTagMark();
    } else {
      EditStoredCard();
    }
  }
  matches.Clear();
}

void DeleteCurrentCard() {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t record = store.CurrentRecNo;
  if (record == 0) {
    console::ErrorBeep();
    return;
  }
  EnterDeleteMode();
  if (!AskDeleteCard()) return;
  MessageWindow deleting = ShowDeletingWindow();
  cardfile::DeleteCard(record);
  if (InSearchMode()) {
    RemoveFromList(store.search_list, record);
    RemoveFromList(store.browse_list, record);
  } else {
    RemoveFromList(store.browse_list, record);
  }
  store.CurrentRecNo = storage::CurrentInList(CurrentList());
}

void DeleteByName() {
  cardfile::CardStore& store = cardfile::Store();
  ShowEmptyFront();
  WriteRowSixPrompt(kDeletePrompt);
  std::string first;
  std::string last;
  cardfile::NameMatches matches;
  if (ReadNames(first, last)) {
    cardfile::FindByName(first, last, matches);
    const std::int32_t record = storage::FirstInList(matches.both);
    if (record == 0) {
      ShowNameNotFound(first, last);
    } else {
      cardfile::ReadCard(record);
      ShowTagMark();
      EnterDeleteMode();
      ShowCardFields();
      if (AskDeleteCard()) {
        const MessageWindow deleting = ShowDeletingWindow();
        cardfile::DeleteCard(record);
        cardfile::BuildBrowseList();
        store.card.Clear();
        store.CurrentRecNo = storage::FirstInList(store.browse_list);
      }
    }
  }
  matches.Clear();
}

}  // namespace browser
