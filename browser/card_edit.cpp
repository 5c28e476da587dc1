/*
 * Puts the card form to work for adding, editing and deleting, each called from the menu while the
 * browse loop waits. The two commands by name share one path: prompt on an empty front, look the
 * name up, then act on the first record of the matches that fit both names. They hand their result
 * back through CurrentRecNo and the browse list, which the loop reads on its next turn.
 */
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
  BrowserState& state = Browser();
  cardfile::CardStore& store = cardfile::Store();
  for (;;) {
    CloseCardWindow();
    DrawFront();
    // Only F10 leads to another round, so no earlier key may be left here.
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

void EditByName() {
  cardfile::CardStore& store = cardfile::Store();
  // The lookup overwrites CurrentRecNo, with 0 when nothing matches; this copy brings the card
  // shown back.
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

void DeleteByName() {
  cardfile::CardStore& store = cardfile::Store();
  ShowEmptyFront();
  WriteRowSixPrompt(kDeletePrompt);
  std::string first;
  std::string last;
  cardfile::NameMatches matches;
  if (ReadNames(first, last)) {
    cardfile::FindByName(first, last, matches);
    // Kept local, so a failed lookup or a refused delete leaves CurrentRecNo on the card shown
    // before.
    const std::int32_t record = storage::FirstInList(matches.both);
    if (record == 0) {
      ShowNameNotFound(first, last);
    } else {
      cardfile::ReadCard(record);
      ShowTagMark();
      EnterDeleteMode();
      ShowCardFields();
      if (AskDeleteCard()) {
        const WorkNotice deleting = ShowDeletingWindow();
        cardfile::DeleteCard(record);
        // Rebuilt before the first card is taken from it; that is 0 once the last card is gone.
        cardfile::BuildBrowseList();
        store.card.Clear();
        store.CurrentRecNo = storage::FirstInList(store.browse_list);
      }
    }
  }
  matches.Clear();
}

}  // namespace browser
