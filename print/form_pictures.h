// The pictures the screen shows of a form before it is printed (and, with
// the screen destination, instead of printing it). Each draws from the card
// in memory into the picture window the job has opened.
#pragma once

#include "print/print_state.h"

namespace print {

// The envelope or post card front: the stamp at the top right, the return
// lines when wanted, and the recipient block (after FormatZip) written in
// the output window 28,14 - 68,19 in the notice colours.
void EnvelopePreview(const ReturnLines& return_address, bool include_company, bool return_wanted);
// The card's front in the current output window.
void CardFrontPreview();
// The eleven back lines in the output window 10,8 - 70,20, notice colours.
void CardBackPreview();

}  // namespace print
