// Card formatting shared by printing and export.
//
// FormatZip and FormatPhone change the Card in memory: the stored Zip and
// Phone are bare digits (the entry masks add the punctuation on screen), and
// these put the punctuation into the text for output. Insertions are cut to
// the field's capacity, and an insertion past the end of the text appends.
#pragma once

#include <string_view>

#include "cardfile/card.h"

namespace cardfile {

// A text is present when it is not empty and compares greater than " "
// byte by byte; so "" and " " are absent, "  X" is present.
bool IsPresent(std::string_view text);
bool IsPresent(const Card& card, CardField field);

// Zip longer than five characters whose sixth is not "-" gets "-" before its
// sixth character: "123456789" becomes "12345-6789".
void FormatZip(Card& card);

// A phone stored with its country code: "+" and its digits. It is shown and
// printed as stored; the brackets and the dash fit only a US number.
bool IsInternationalPhone(std::string_view phone);

// A present Phone gets "(" at position 1, ")" at 5 and "-" at 9 (1-based):
// "5551234567" becomes "(555)123-4567". An international phone stays.
void FormatPhone(Card& card);

}  // namespace cardfile
