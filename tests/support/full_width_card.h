// The full-width card: every field filled to its capacity, each with a
// character of its own, so that a field written into its neighbour's place
// or a column read into the wrong field shows. The longest record, the
// longest keys and the longest export line come from it.
#pragma once

#include <string>

#include "cardfile/card.h"

namespace testsupport {

// The character that fills each field, in field order. The last name sorts
// after every other last name the tests use; Zip and Phone are digits, as
// the entry masks keep them; the tag is a tag mark.
inline constexpr char kFullWidthFill[cardfile::kCardFieldCount] = {
    'F', 'Z', 'C', '1', '2', 'T', 'S', '9', '5', 'N', 'O', 'P', 'Q', '1',  // front and tag
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};                // back lines 1 .. 11

inline cardfile::Card FullWidthCard() {
  cardfile::Card card;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<cardfile::CardField>(i);
    card.Set(field, std::string(cardfile::FieldCapacity(field), kFullWidthFill[i]));
  }
  return card;
}

// The full-width card with the 9-digit Zip and the 11-digit Phone that
// FormatZip and FormatPhone punctuate to exactly their fields' width
// ("12345-6789", "(555)123-45678"): the card of the longest export line.
inline cardfile::Card LongestExportCard() {
  cardfile::Card card = FullWidthCard();
  card.Set(cardfile::CardField::Zip, "123456789");
  card.Set(cardfile::CardField::Phone, "55512345678");
  return card;
}

}  // namespace testsupport
