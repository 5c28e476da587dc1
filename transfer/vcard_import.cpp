#include "transfer/vcard_import.h"

#include <array>

#include "cardfile/card_store.h"
#include "cardfile/packed_card.h"
#include "transfer/vcard_map.h"

namespace transfer {

ImportRun ConvertVCardFile(VCardReader& reader, VCardImportReport& report, const ImportObserver& observer) {
  ImportRun run;
  VCardCardBuilder builder;
  std::array<std::uint8_t, cardfile::kCardSize> packed;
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
        VCardCardNotes notes;
        const cardfile::Card card = builder.Build(notes);
        StoreImportCard(run, cardfile::PackCard(card, packed));
        ++report.cards_read;
        report.characters_replaced += notes.replaced;
        for (std::int64_t line : notes.too_long) report.too_long_properties.Add(line);
        for (const auto& [name, count] : notes.not_kept) {
          if (report.not_kept.size() < kNotKeptListed || report.not_kept.count(name) != 0)
            report.not_kept[name] += count;
        }
        if (!notes.cut.empty()) {
          report.fields_cut += static_cast<std::int64_t>(notes.cut.size());
          if (report.cards_cut++ < static_cast<std::int64_t>(kCutCardsListed)) {
            report.cut_cards.push_back({reader.card_line(), card.Get(cardfile::CardField::LastName),
                                        card.Get(cardfile::CardField::FirstName), notes.cut});
          }
        }
        if (observer.card_stored) observer.card_stored(card, run.last_card);
        break;
      }
      case VCardEvent::kEndOfFile:
        break;
    }
  }
  report.malformed_lines = reader.malformed_lines();
  report.lines_outside_cards = reader.lines_outside_cards();
  EndConversion(run, observer);
  return run;
}

BatchImport ImportVCardBatch(VCardReader& reader, VCardImportReport& report, const ImportObserver& observer) {
  return ImportBatch([&] { return ConvertVCardFile(reader, report, observer); });
}

}  // namespace transfer
