// Adding, editing and deleting cards, each on top of the browse or search
// loop that called it, through the card forms and the card store.
//
// Add Mode (AddCards) offers empty cards until Esc; F10 stores each one.
// EditCurrentCard and DeleteCurrentCard act on the card shown (Ctrl+E,
// Ctrl+D, either mode); EditByName and DeleteByName find the first card whose
// names begin with the names typed (menu Edit and Delete). The two current-
// card commands refuse record number 0 with the error beep.
#pragma once

namespace browser {

void AddCards();
void EditCurrentCard();
void EditByName();
void DeleteCurrentCard();
void DeleteByName();

// "DELETE THIS CARD ? " in its window; true for Yes.
bool AskDeleteCard();

// The editing loop of add and edit: the side CurrentSide names is edited
// until F10, Esc or the right mouse button ends it (PgUp and PgDn turn the
// card and go on).
void RunEditingLoop();

}  // namespace browser
