// Phone numbers from other address books, as the card's Phone field holds
// them: never cut, never in another order.
//
//   - Marks and blanks go: "(217) 555-0100" -> "2175550100". A number of at
//     most ten digits is stored as its digits, the form the entry mask
//     stores (a US number with its country code, "+1" or an eleventh digit
//     1 in front, loses it: "+1 212 555 0100" -> "2125550100").
//   - An international number (a leading "+", or "00" before other than ten
//     digits) is stored as "+" and its digits when that fits the field's
//     fourteen characters:
//     "+49 171 1234567" -> "+491711234567", "0046 70 123 4567" ->
//     "+46701234567".
//   - Our export's own punctuation of eleven stored digits, "(555)123-45678",
//     reads back as those digits.
//   - Anything else does not fit: more digits than that, an extension,
//     letters ("1-800-FLOWERS"), more than one "+". The caller keeps such a
//     number whole elsewhere (on the back of the card).
// A "tel:" URI (vCard 4.0) is read as the number it holds; one with
// parameters (";ext=...") does not fit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace transfer {

// The Phone field's text for `number` (ASCII digits and marks, or UTF-8
// that holds other characters too); nothing when it does not fit. An empty
// number gives "".
std::optional<std::string> PhoneForCard(std::string_view number);

}  // namespace transfer
