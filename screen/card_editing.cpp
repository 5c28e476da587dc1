#include "screen/card_editing.h"

#include <string_view>

#include "cardfile/card_store.h"
#include "console/beeps.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/browser_state.h"
#include "screen/card_forms.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/main_screen.h"

namespace screen {
namespace {

namespace keys = platform::keys;

constexpr std::string_view kEditMode = "Edit Mode";
constexpr std::string_view kDeleteMode = "Delete Mode";
constexpr std::string_view kDeleteQuestion = "DELETE THIS CARD ? ";

bool EndsEditing(int key) { return key == keys::kF10 || key == keys::kEsc || key == keys::kMouseRightButton; }

void ShowTagMarkIfFront() {
  if (Browser().CurrentSide == kFrontSide) ShowTagMark();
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

bool AskDeleteCard() { return AskYesNoInWindow({25, 20, 55, 22}, 26, 21, kDeleteQuestion) == Answer::kYes; }

void EnterDeleteMode() {
  WriteModeLine(kDeleteMode);
  platform::SetCursorPos(1, 1);
}

WorkNotice ShowDeletingWindow() { return WorkNotice({20, 10, 60, 14}, {{12, "Card is being deleted"}}); }

void EditCurrentCard() {
  if (cardfile::Store().CurrentRecNo == 0) {
    console::ErrorBeep();
    return;
  }
  EditStoredCard();
  Browser().LastKey = keys::kNone;
}

void DeleteCurrentCard(storage::RecordList& walked) {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t record = store.CurrentRecNo;
  if (record == 0) {
    console::ErrorBeep();
    return;
  }
  EnterDeleteMode();
  if (!AskDeleteCard()) return;
  const WorkNotice deleting = ShowDeletingWindow();
  cardfile::DeleteCard(record);
  RemoveFromList(walked, record);
  if (&walked != &store.browse_list) RemoveFromList(store.browse_list, record);
  store.CurrentRecNo = storage::CurrentInList(walked);
}

}  // namespace screen
