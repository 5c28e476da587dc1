// Editing and deleting the card shown (Ctrl+E, Ctrl+D, in the browse and the
// search loop alike), and the pieces that add, edit and delete by name share
// with them: the editing loop, Edit Mode on a stored card, the delete
// question, Delete Mode and the window shown while a card goes.
//
// No command acts on record number 0 (an empty card file, or the card after
// the last one was deleted): edit and delete answer with the error beep.
#pragma once

#include "screen/message_window.h"
#include "storage/record_list.h"

namespace screen {

// The editing loop of add and edit: the side CurrentSide names is edited
// until F10, Esc or the right mouse button ends it (PgUp and PgDn turn the
// card and go on).
void RunEditingLoop();

// Edit Mode on card CurrentRecNo: read it, keep the old-card copy, run the
// editing loop and store the change after F10.
void EditStoredCard();

// "DELETE THIS CARD ? " in its window; true for Yes.
bool AskDeleteCard();

// "Delete Mode" on the mode line, the cursor home.
void EnterDeleteMode();

// "Card is being deleted", open while the card goes.
WorkNotice ShowDeletingWindow();

// Ctrl+E: Edit Mode on the card shown; LastKey is none afterwards.
void EditCurrentCard();

// Ctrl+D: after Yes, deletes the card shown from the card file, from
// `walked` (the list the loop walks) and from the browse list; the card
// after it in `walked` becomes CurrentRecNo.
void DeleteCurrentCard(storage::RecordList& walked);

}  // namespace screen
