// The key commands that the browse loop and the search loop share, each on
// the list its loop walks: turning the card, stepping through the list,
// tagging one card or the whole list, saving, the help screen, the note pad,
// and editing or deleting the card shown (card_editing.h). Each loop handles
// the keys of its own mode and hands every other key to HandleCardKey.
#pragma once

#include <string_view>

#include "storage/record_list.h"

namespace screen {

// What Up and Down do at the ends of the list: the browse list wraps round,
// the search list stays at the end it reached.
enum class AtListEnd { kWrap, kStop };

// The list a loop walks.
struct CardWalk {
  storage::RecordList& list;
  AtListEnd at_end;
};

// Up or Down: the previous or the next card of the list becomes CurrentRecNo.
void StepThroughList(const CardWalk& walk, bool forward);

// PgUp (front) and PgDn (back): the card turned to `side`; only the error
// beep when that side is shown already.
void TurnTo(int side);

// Ctrl+T: the card shown tagged or untagged (error beep for record 0).
void ToggleTag();

// `tag` ("1" or "0") on every card of the list, each read first; the list is
// left standing past its end.
void SetTagOfList(storage::RecordList& list, std::string_view tag);

// Ctrl+Home (tag) and Ctrl+End (untag): SetTagOfList in a "Please Wait"
// window; CurrentRecNo stays, so the next Down starts from the list's end.
void TagWholeList(storage::RecordList& list, bool tag);

// Ctrl+S: every changed page to the disk, in the "Please wait" window. A
// save that fails is told in a window (screen/save_failure.h); the changes
// stay in memory for the next save.
void SaveCards();

// Carries out a key both loops give the same meaning: PgUp, PgDn, the left
// button, Up and Down with the mouse moves, Ctrl+D, Ctrl+E, Ctrl+T,
// Ctrl+Home, Ctrl+End, F1, Ctrl+S and F5. False for every other key, which
// is left to the loop's own mode.
bool HandleCardKey(int key, const CardWalk& walk);

}  // namespace screen
