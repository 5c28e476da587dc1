// The three help screens: the general help of the browse loop (F1), the
// input-screen help of the card forms and the note pad help. Each opens its
// window in the notice colours, waits for any key and closes it.
#pragma once

namespace screen {

void ShowGeneralHelp();
void ShowInputHelp();
void ShowNotePadHelp();

}  // namespace screen
