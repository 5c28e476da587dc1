#include "browser/card_edit.h"

#include <string>

#include "cardfile/card_store.h"
#include "cardfile/name_query.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_editing.h"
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
constexpr std::string_view kEditPrompt = "Enter the Name to Edit: ";
constexpr std::string_view kDeletePrompt = "Enter the Name to Delete: ";

}  // namespace

void AddCards() {
  screen::BrowserState& state = screen::Browser();
  cardfile::CardStore& store = cardfile::Store();
  for (;;) {
    screen::CloseCardWindow();
    screen::DrawFront();
    state.LastKey = keys::kNone;
    store.card.Clear();
    screen::ShowTagMark();
    screen::SavedKeyLine key_line;
    screen::WriteEditKeyLine();
    screen::WriteModeLine(kAddMode);
    screen::RunEditingLoop();
    key_line.Restore();
    screen::WriteBrowseKeyLine();
    if (state.LastKey != keys::kF10) break;
    cardfile::AddCard();
    // Up and Down go on from the card just added.
    screen::PositionListAt(store.browse_list, store.CurrentRecNo);
  }
}

void EditByName() {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t remembered = store.CurrentRecNo;
  screen::ShowEmptyFront();
  screen::WriteRowSixPrompt(kEditPrompt);
  std::string first;
  std::string last;
  cardfile::NameMatches matches;
  if (screen::ReadNames(first, last)) {
    cardfile::FindByName(first, last, matches);
    store.CurrentRecNo = storage::FirstInList(matches.both);
    if (store.CurrentRecNo == 0) {
      screen::ShowNameNotFound(first, last);
      store.CurrentRecNo = remembered;
      screen::ShowTagMark();
    } else {
      screen::EditStoredCard();
    }
  }
  matches.Clear();
}

void DeleteByName() {
  cardfile::CardStore& store = cardfile::Store();
  screen::ShowEmptyFront();
  screen::WriteRowSixPrompt(kDeletePrompt);
  std::string first;
  std::string last;
  cardfile::NameMatches matches;
  if (screen::ReadNames(first, last)) {
    cardfile::FindByName(first, last, matches);
    const std::int32_t record = storage::FirstInList(matches.both);
    if (record == 0) {
      screen::ShowNameNotFound(first, last);
    } else {
      cardfile::ReadCard(record);
      screen::ShowTagMark();
      screen::EnterDeleteMode();
      screen::ShowCardFields();
      if (screen::AskDeleteCard()) {
        const screen::WorkNotice deleting = screen::ShowDeletingWindow();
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
