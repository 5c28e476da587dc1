// The index rebuild as the menu runs it (Utilities / Reindex, and after an
// import that added cards): the rebuild of rebuild.h in its window, with the
// index being filled and the record being read on its two progress lines.
//
// The rebuild reads no key. Its window reaches the terminal before the work
// starts, each index's line as that index begins, and the record line about
// ten times a second, so a long rebuild shows that it moves without the
// terminal slowing it down.
#pragma once

#include <string_view>

#include "cardfile/held_keys.h"

namespace utilities {

inline constexpr std::string_view kRebuildingText = "*** Rebuilding Files ***";

// `made_keys`: the keys an import made of the cards it stored, handed on to
// the rebuild (see RebuildIndexes).
void ShowRebuild(cardfile::HeldKeys* made_keys = nullptr);

}  // namespace utilities
