// A card's stored form: each of its 25 fields as its length byte and exactly
// that many characters, one after another (25 bytes for an empty card, at
// most 1018), made and read by the record packing with the card field list.
// Every reader and writer of CARD.DAT records goes through these.
#pragma once

#include <cstdint>
#include <span>

#include "cardfile/card.h"
#include "storage/record_packing.h"

namespace cardfile {

// The card field list (kCardFieldList up to its end pair) in the form the
// record packing reads.
storage::FieldList CardFieldList();

// Packs the card into `buffer` and returns the packed bytes.
// REQUIRES: the buffer holds kCardSize bytes at least.
std::span<const std::uint8_t> PackCard(const Card& card, std::span<std::uint8_t> buffer);
// Unpacks a stored card over `card`; the bytes after each field's
// characters keep what the card held.
void UnpackCard(std::span<const std::uint8_t> packed, Card& card);

}  // namespace cardfile
