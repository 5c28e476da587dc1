// The names of this program's own vCard properties: the export writes them
// and the import reads them back, so they are spelled here once.
#pragma once

#include <string_view>

namespace transfer {

// The card's one-character code.
inline constexpr std::string_view kCodeProperty = "X-CARDELLO-CODE";
// "1" for a tagged card.
inline constexpr std::string_view kTagProperty = "X-CARDELLO-TAG";
// How our PRODID begins: a vCard that says so is one of ours, to be read
// back exactly as it was written.
inline constexpr std::string_view kOwnProductId = "-//Cardello//";

}  // namespace transfer
