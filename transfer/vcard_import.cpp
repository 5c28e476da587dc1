#include "transfer/vcard_import.h"

#include <array>

#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/packed_card.h"
#include "transfer/vcard_map.h"

namespace transfer {

ImportRun ConvertVCardFile(VCardReader& reader, VCardImportReport& report, const ImportObserver& observer) {
  ImportRun run;
  VCardCardBuilder builder;
  std::array<std::uint8_t, cardfile::kCardSize> packed;
  cardfile::UidBatch uids;  // the cards' UIDs go in together at the end
  for (VCardEvent event = reader.Next(); event != VCardEvent::kEndOfFile; event = reader.Next()) {
    switch (event) {
      case VCardEvent::kBegin:
        builder = VCardCardBuilder();
        break;
      case VCardEvent::kProperty:
        builder.Add(reader.property());
        break;
      case VCardEvent::kUnfinished:
        ++run.lines_read;
        report.unfinished_cards.Add(reader.card_line());
        break;
      case VCardEvent::kEnd: {
        ++run.lines_read;
        if (!builder.named()) {
          report.nameless_cards.Add(reader.card_line());
          break;
        }
        VCardCardNotes notes;
        const cardfile::Card card = builder.Build(notes);
        StoreImportCard(run, cardfile::PackCard(card, packed), builder.uid());
        ++report.cards_read;
        for (std::int64_t line : notes.too_long) report.too_long_properties.Add(line);
        run.notes.Add(notes, reader.card_line(), card);
        if (observer.card_stored) observer.card_stored(card, run.last_card);
        break;
      }
      case VCardEvent::kEndOfFile:
        break;
    }
  }
  report.malformed_lines = reader.malformed_lines();
  report.lines_outside_cards = reader.lines_outside_cards();
  uids.End();
  EndConversion(run, observer);
  return run;
}

BatchImport ImportVCardBatch(VCardReader& reader, VCardImportReport& report, const ImportObserver& observer) {
  return ImportBatch([&] { return ConvertVCardFile(reader, report, observer); });
}

}  // namespace transfer
