// The key commands of the browse loop: HandleBrowseKey carries out LastKey
// (upper-cased by the loop) in Browse Mode. The keys that only Browse Mode
// knows are here: a letter zooms, the Alt keys, Esc and the right mouse
// button open the menu bar, Ctrl+Q ends the run, Ctrl+X and Ctrl+R are
// refused; every other key means what it means in Search Mode too
// (screen/card_actions.h), on the browse list, which wraps round at its
// ends. Keys it does not know do nothing.
#pragma once

namespace browser {

void HandleBrowseKey();

// Browse Mode's zoom: the first card whose last name begins with the letter.
// When none does, the card shown and CurrentRecNo stay and the error beep
// sounds.
void ZoomTo(char letter);

}  // namespace browser
