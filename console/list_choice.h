// The vertical list choice: a prompt text with a column of entries to its
// right, one below the other from the prompt's row on, one entry highlighted,
// such as "Sort in Order by :   " over "Last Name", "Company", ...
//
// The keys are those of the choice prompt (choice_prompt.h): Up and Down (and
// Tab, Space, Left, Right, the mouse moves) move the highlight, wrapping;
// Home and End go to the first and last entry; Enter or the left mouse button
// takes the highlighted entry (a click on an entry takes that one); an exit
// key (the end keys of Prompts() unless the caller names its own) ends it at
// once. The prompt and the entries are in the prompt colour of Prompts(), the
// highlighted entry in its highlight colour; every entry is padded to the
// widest so the highlight is one bar.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "console/choice_prompt.h"

namespace console {

// result.choice is the highlighted entry (from 1); result.answer is that
// entry after Enter or the left mouse button, 0 after any other key.
ChoiceResult ListChoice(int col, int row, std::string_view prompt, const std::vector<std::string>& entries,
                        int highlighted);
ChoiceResult ListChoice(int col, int row, std::string_view prompt, const std::vector<std::string>& entries,
                        int highlighted, std::initializer_list<int> exit_keys);

}  // namespace console
