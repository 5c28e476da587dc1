// The names of this program's own vCard properties: the export writes them
// and the import reads them back, so they are spelled here once.
#pragma once

#include <string_view>

namespace transfer {

// The card's one-character code.
inline constexpr std::string_view kCodeProperty = "X-CARDELLO-CODE";
// "1" for a tagged card.
inline constexpr std::string_view kTagProperty = "X-CARDELLO-TAG";

}  // namespace transfer
