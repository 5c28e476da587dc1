// The steps of the single forms (envelopes, post cards, index cards) that
// the drivers share.
#pragma once

#include "print/print_state.h"

namespace print {

// The pause before a form, only when the user answered "Pause Between
// Forms?" with Yes in this job: the alignment prompt of the kind. False, and
// the job cancelled, on Esc or the right mouse button.
bool AlignFormPrompt(PrintKind kind);

// One envelope or post card (the job's side) of the card in memory, to the
// job's output.
void WriteFormBody(PrintKind kind);

}  // namespace print
