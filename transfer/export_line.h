// The line format of a comma-delimited card file.
//
// One line per card: 13 fields, each in double quotes, separated by commas
// with no blanks, ended by CR LF. Zip and Phone are written after FormatZip
// and FormatPhone; every other field as stored. Text goes out byte for byte,
// without escaping: a double quote inside a field is not marked, which is
// why such a line does not read back in step. Tag and the back side are not
// written. The import's automatic conversion reads the same column order.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "cardfile/card.h"

namespace transfer {

inline constexpr int kLineColumns = 13;

// The field of each column, column 1 first.
inline constexpr std::array<cardfile::CardField, kLineColumns> kLineColumnFields = {
    cardfile::CardField::LastName, cardfile::CardField::FirstName, cardfile::CardField::Company,
    cardfile::CardField::Address1, cardfile::CardField::Address2,  cardfile::CardField::City,
    cardfile::CardField::State,    cardfile::CardField::Zip,       cardfile::CardField::Phone,
    cardfile::CardField::Note1,    cardfile::CardField::Note2,     cardfile::CardField::Note3,
    cardfile::CardField::Code,
};

// The longest line without its CR LF: every field full, 26 quotes, 12 commas.
inline constexpr std::size_t kExportLineMax = 381;

// The export line of a card, CR LF included. The card is formatted on a
// copy; the caller's card is left as it was.
std::string ExportLine(const cardfile::Card& card);

}  // namespace transfer
