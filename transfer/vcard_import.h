// The import of a vCard file: every complete card of the file becomes a new
// import card in CARD.DAT, in the order of the file, through the import's
// own steps (ImportBatch: the backup CARD.BAK first, the cards stored
// without index keys, every buffered page written at the end); whoever
// runs it rebuilds the indexes afterwards when the run asks for it, as
// after a comma-delimited import.
//
// Bad input never stops the import: a card without END:VCARD is skipped,
// and so are a card that names nobody (vcard_map.h), lines that are no
// content line, lines outside any card and properties too long to read
// (see vcard_read.h); the report says what was skipped, and the run's notes
// which fields were cut to fit the card, what had no place on it and how
// many characters were stored as "?". A card keeps the vCard's UID unless
// another card holds it. The mapping of properties to fields is
// vcard_map.h's.
#pragma once

#include <cstdint>

#include "transfer/import_run.h"
#include "transfer/vcard_read.h"

namespace transfer {

struct VCardImportReport {
  std::int64_t cards_read = 0;         // complete cards, each stored
  VCardSkippedLines unfinished_cards;  // by their BEGIN:VCARD lines
  VCardSkippedLines nameless_cards;    // without N, FN and ORG
  VCardSkippedLines malformed_lines;
  VCardSkippedLines lines_outside_cards;
  VCardSkippedLines too_long_properties;

  bool skipped_anything() const {
    return unfinished_cards.count + nameless_cards.count + malformed_lines.count + lines_outside_cards.count +
               too_long_properties.count >
           0;
  }
};

// Reads every card of `reader` and stores it (StoreImportCard), then ends
// the conversion (EndConversion). ImportRun.lines_read counts the cards met,
// complete or not; a vCard import is never aborted.
ImportRun ConvertVCardFile(VCardReader& reader, VCardImportReport& report,
                           const ImportObserver& observer = {});

// ImportBatch with ConvertVCardFile.
BatchImport ImportVCardBatch(VCardReader& reader, VCardImportReport& report,
                             const ImportObserver& observer = {});

}  // namespace transfer
