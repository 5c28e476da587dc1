// The key commands of Search Mode: HandleSearchKey carries out LastKey (as
// it was typed) on the search list. The keys that only Search Mode knows
// are here: the Alt keys are refused, Ctrl+Q asks to quit (the search ends
// first), Ctrl+X is the mass delete of the search list and Ctrl+R re-tags;
// letters do nothing, and Esc and the right mouse button end the search loop
// (search_mode.h). Every other key means what it means in Browse Mode
// (screen/card_actions.h), on the search list, which stops at its ends.
#pragma once

namespace search {

void HandleSearchKey();

}  // namespace search
