// The line format of a comma-delimited card file.
//
// One line per card: 13 fields, each in double quotes, separated by commas
// with no blanks, ended by CR LF. Zip and Phone are written after FormatZip
// and FormatPhone; every other field as stored. A double quote inside a
// field is written twice (""), as spreadsheets write it, so the import
// reads the line back in step. Text goes out byte for byte in code page
// 437, the bytes the old program reads, or in UTF-8 for today's
// spreadsheets. Tag and the back side are not written. The import's
// automatic conversion reads the same column order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The longest line without its CR LF: every field full, 26 quotes, 12 commas
// (and more only where fields hold double quotes).
inline constexpr std::size_t kExportLineMax = 381;

enum class ExportText : std::uint8_t { kCp437, kUtf8 };

// What a UTF-8 export file begins with, so that spreadsheets know it.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The export line of a card, CR LF included. The card is formatted on a
// copy; the caller's card is left as it was.
std::string ExportLine(const cardfile::Card& card, ExportText text = ExportText::kCp437);

}  // namespace transfer
