// The note pad's screen: the 24 lines of the card file's note pad
// (cardfile/note_pad_record.h) shown as two pages of 12 over whatever is on
// screen, edited in form table 2.
#pragma once

#include <string>

#include "cardfile/note_pad_record.h"

namespace screen {

// The lines the note pad form edits, 1..24.
std::string& NotePadLine(int line);

// Shows the note pad over whatever is on screen, lets the user edit it,
// stores it whatever key ended the form and puts it on disk; then the table
// of the side shown is active again and LastKey is none.
void OpenNotePad();

}  // namespace screen
