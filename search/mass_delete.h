// Ctrl+X in Search Mode: deletes every card of the search list, tagged or
// not, from CARD.DAT and all fourteen indexes, after two questions that both
// default to No. A confirmed delete ends the search and leaves Browse Mode
// on the first card of the rebuilt browse list; No at either question
// deletes nothing and the search goes on.
#pragma once

namespace search {

void MassDelete();

}  // namespace search
