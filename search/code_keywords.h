// Search / "K) Code + Keywords": the cards with a given code whose first
// keyword line contains a text. An empty code takes every code, an empty
// text every card of the code. Then the tag question, last-name order and
// Search Mode as for every search.
#pragma once

namespace search {

void SearchCodeKeywords();

}  // namespace search
