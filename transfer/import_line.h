// One record of a comma-delimited file (comma_reader.h) made into an import
// card with a mapping (import_columns.h).
//
// Text: a file that is valid UTF-8 is read as UTF-8, each character stored
// as its code page 437 byte or its plain form (vcard_text.h; "?" when it has
// none, counted); any other file is code page 437 byte for byte, as the old
// program's files are. Control bytes are kept; a line break inside a field
// becomes a blank (the notes keep it as a new back line). Front fields are
// in capitals; Zip loses every "-" before the cut; a phone is stored as
// phone_text.h says, a number that does not fit going whole onto the back.
// The card is made from the contact the columns describe (contact.h).
//
// Short records: when the record has fewer fields than the mapping reads,
// the column that runs short aborts the import. The abort is noticed before
// a column is read, so the record's card is stored only when the column
// that ran short is the last column the mapping reads (column 13 of the
// automatic conversion).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "transfer/comma_reader.h"
#include "transfer/contact.h"
#include "transfer/import_columns.h"

namespace transfer {

// Shown when a column runs past the end of its record.
inline constexpr std::string_view kTooManyFieldsText = "You chose more fields than are in the import file!";
// Shown for a record longer than kImportLineMax characters.
inline constexpr std::string_view kLineTooLongText = "A line of the import file is too long!";
inline constexpr std::string_view kLineLimitText = "(more than 65535 characters)";

// Every text field empty, Tag "0", the back lines empty.
void ClearImportCard(cardfile::Card& card);

struct ImportLineResult {
  bool aborted = false;
  int short_column = 0;    // the column that ran short (from 1), when aborted
  bool store_card = true;  // false when the import stops before storing it
};

// Clears `card` as an import card and makes it of `record` with `mapping`;
// `utf8`: the file is UTF-8. `notes` gets what was changed or left out.
ImportLineResult ParseImportRecord(const CommaRecord& record, const ImportMapping& mapping, bool utf8,
                                   cardfile::Card& card, CardNotes& notes);

}  // namespace transfer
