// Search / "J) All tagged": every tagged card, in last-name order, walked in
// Search Mode. No prompt and no tag question.
#pragma once

namespace search {

void ListTagged();

}  // namespace search
