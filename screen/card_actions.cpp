#include "screen/card_actions.h"

#include "cardfile/card_store.h"
#include "console/beeps.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_editing.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/help_screens.h"
#include "screen/key_table.h"
#include "screen/message_window.h"
#include "screen/note_pad.h"
#include "screen/save_failure.h"

namespace screen {
namespace {

namespace keys = platform::keys;

constexpr int kSavePauseMs = 300;

}  // namespace

void StepThroughList(const CardWalk& walk, bool forward) {
  std::int32_t record = forward ? storage::NextInList(walk.list) : storage::PrevInList(walk.list);
  if (record == 0) {
    const bool wrap = walk.at_end == AtListEnd::kWrap;
    record = (forward == wrap) ? storage::FirstInList(walk.list) : storage::LastInList(walk.list);
  }
  cardfile::Store().CurrentRecNo = record;
}

void TurnTo(int side) {
  if (Browser().CurrentSide == side) {
    console::ErrorBeep();
    return;
  }
  TurnCard();
}

void ToggleTag() {
  cardfile::CardStore& store = cardfile::Store();
  if (store.CurrentRecNo == 0) {
    console::ErrorBeep();
    return;
  }
  cardfile::SetCardTag(store.CurrentRecNo, store.card.Get(cardfile::CardField::Tag) == "1" ? "0" : "1");
}

void SetTagOfList(storage::RecordList& list, std::string_view tag) {
  for (std::int32_t r = storage::FirstInList(list); r != 0; r = storage::NextInList(list)) {
    cardfile::ReadCard(r);
    cardfile::SetCardTag(r, tag);
  }
}

void TagWholeList(storage::RecordList& list, bool tag) {
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t remembered = store.CurrentRecNo;
  {
    const WorkNotice notice =
        tag ? WorkNotice({20, 10, 60, 14}, {{12, "Please Wait while tagging all Cards!"}})
            : WorkNotice({15, 10, 65, 14}, {{12, "Please Wait while removing tags from all Cards!"}});
    SetTagOfList(list, tag ? "1" : "0");
  }
  store.CurrentRecNo = remembered;
}

void SaveCards() {
  storage::SaveFailure failure;
  {
    const WorkNotice notice({20, 9, 60, 15}, {{11, "Please wait"}, {13, "Copying data from memory to disk"}});
    platform::Delay(kSavePauseMs);
    failure = cardfile::SaveCardFile();
  }
  // The changes stay in memory; the next Ctrl+S (or quitting) saves them.
  if (failure) ShowSaveFailure(failure);
}

namespace {

void StepBack(const CardWalk& walk) { StepThroughList(walk, false); }
void StepOn(const CardWalk& walk) { StepThroughList(walk, true); }

// The card keys, the same in both modes, each on the list its loop walks.
using CardCommand = void (*)(const CardWalk& walk);
constexpr KeyCommand<CardCommand> kCardKeys[] = {
    {keys::kPgUp, [](const CardWalk&) { TurnTo(kFrontSide); }},
    {keys::kPgDn, [](const CardWalk&) { TurnTo(kBackSide); }},
    {keys::kMouseLeftButton, [](const CardWalk&) { TurnCard(); }},
    {keys::kUp, StepBack},
    {keys::kMouseUp, StepBack},
    {keys::kDown, StepOn},
    {keys::kMouseDown, StepOn},
    {keys::kCtrlD, [](const CardWalk& walk) { DeleteCurrentCard(walk.list); }},
    {keys::kCtrlE, [](const CardWalk&) { EditCurrentCard(); }},
    {keys::kCtrlT, [](const CardWalk&) { ToggleTag(); }},
    {keys::kCtrlHome, [](const CardWalk& walk) { TagWholeList(walk.list, true); }},
    {keys::kCtrlEnd, [](const CardWalk& walk) { TagWholeList(walk.list, false); }},
    {keys::kF1, [](const CardWalk&) { ShowGeneralHelp(); }},
    {keys::kCtrlS, [](const CardWalk&) { SaveCards(); }},
    {keys::kF5, [](const CardWalk&) { OpenNotePad(); }},
};
static_assert(EachKeyOnce(kCardKeys));

}  // namespace

bool HandleCardKey(int key, const CardWalk& walk) {
  const CardCommand command = FindKeyCommand(kCardKeys, key);
  if (command == nullptr) return false;
  command(walk);
  return true;
}

}  // namespace screen
