// The key commands of the browse loop and the search loop: HandleBrowseKey
// carries out LastKey in the current mode (Browse Mode upper-cases LastKey
// before; Search Mode does not). Keys it does not know do nothing.
//
// No command acts on record number 0 (an empty card file, or the card after
// the last one was deleted): edit, delete and tag answer with the error beep.
#pragma once

namespace browser {

void HandleBrowseKey();

// Browse Mode's zoom: the first card whose last name begins with the letter.
// When none does, the card shown and CurrentRecNo stay and the error beep
// sounds.
void ZoomTo(char letter);

// Tags ("1") or untags ("0") every card of the current list.
void TagCurrentList(bool tag);

}  // namespace browser
