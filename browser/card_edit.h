// Adding cards, and editing and deleting a card found by name, each on top
// of the browse loop that called it, through the card forms and the card
// store. Editing and deleting the card shown are shared with the search loop
// (screen/card_editing.h).
//
// Add Mode (AddCards) offers empty cards until Esc; F10 stores each one.
// EditByName and DeleteByName find the first card whose names begin with the
// names typed (menu Edit and Delete).
#pragma once

namespace browser {

void AddCards();
void EditByName();
void DeleteByName();

}  // namespace browser
