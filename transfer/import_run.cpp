#include "transfer/import_run.h"

#include <array>
#include <string>

#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardfile/packed_card.h"
#include "platform/system_figures.h"
#include "storage/file_helpers.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "transfer/parsed_lines.h"

namespace transfer {
namespace {

using cardfile::FileId;
using cardfile::FileName;

const std::string& CardData() { return FileName(FileId::CardDat); }

}  // namespace

void StartImport() {
  storage::FlushAllPages();
  storage::DropFilePages(CardData());
}

BackupOutcome BackUpCardData() {
  BackupOutcome outcome;
  if (!storage::FileExists(CardData())) {
    storage::CreateVarFile(CardData());
    return outcome;
  }
  outcome.copied = true;
  outcome.copy = platform::CopyFileBytes(CardData(), FileName(FileId::CardBak));
  return outcome;
}

void ImportNotes::Add(const CardNotes& card_notes, std::int64_t line, const cardfile::Card& card) {
  characters_replaced += card_notes.replaced;
  for (const auto& [name, count] : card_notes.not_kept) {
    items_not_kept += count;
    if (not_kept.size() < kNotKeptListed || not_kept.count(name) != 0) not_kept[name] += count;
  }
  if (card_notes.cut.empty()) return;
  fields_cut += static_cast<std::int64_t>(card_notes.cut.size());
  if (cards_cut++ < static_cast<std::int64_t>(kCutCardsListed)) {
    cut_cards.push_back({line, card.Get(cardfile::CardField::LastName),
                         card.Get(cardfile::CardField::FirstName), card_notes.cut});
  }
}

bool StoreImportCard(ImportRun& run, std::span<const std::uint8_t> packed, std::string_view uid) {
  if (run.cards_added == 0 && storage::BatchingOn()) run.keys = std::make_shared<cardfile::HeldKeys>();
  run.last_card = cardfile::StorePackedCard(packed, uid);
  ++run.cards_added;
  if (run.keys && !run.keys->AddPacked(run.last_card, packed, storage::BatchLimit())) run.keys.reset();
  if (uid.empty() || cardfile::CardUid(run.last_card) == uid) return true;
  ++run.notes.uids_taken;
  return false;
}

namespace {

// ConvertImportFile's work on the parsed records that `next(parse)` gives
// (null at the end); `parse` false: the record is only counted, its parse
// not used.
template <typename NextLine>
ImportRun ConvertParsedLines(NextLine next, bool header, const ImportObserver& observer) {
  ImportRun run;
  cardfile::Card stored;  // for the observer and the notes
  bool ended_by_abort = false;
  // CARD.DAT is held in memory while the cards go in, as long as it takes
  // at most one batch's share of memory; beyond, the pool pages it.
  storage::FileHold hold(CardData(), storage::BatchLimit());
  cardfile::UidBatch uids;  // the cards' UIDs go in together at the end
  const ParsedLine* line = next(true);
  if (header && line != nullptr) line = next(true);  // the names of the columns
  for (; line != nullptr; line = next(!run.aborted)) {
    ++run.lines_read;
    if (run.aborted) {  // the abort flag is tested before the record's first column
      ended_by_abort = true;
      break;
    }
    if (line->too_long) {
      run.aborted = true;
      run.line_too_long = true;
      run.short_line = run.lines_read;
      run.short_file_line = line->line;
      if (observer.line_too_long) observer.line_too_long(run.lines_read);
      ended_by_abort = true;
      break;
    }
    const ImportLineResult& parsed = line->result;
    if (parsed.aborted) {
      run.aborted = true;
      run.short_line = run.lines_read;
      run.short_file_line = line->line;
      run.short_column = parsed.short_column;
      if (observer.line_short) observer.line_short(run.lines_read, parsed.short_column);
      if (!parsed.store_card) {
        ended_by_abort = true;
        break;
      }
    }
    StoreImportCard(run, line->packed);
    hold.KeepWithin();
    stored.Clear();
    cardfile::UnpackCard(line->packed, stored);
    run.notes.Add(line->notes, line->line, stored);
    if (observer.card_stored) observer.card_stored(stored, run.last_card);
  }
  if (ended_by_abort) run.keys.reset();  // no rebuild follows
  // After an abort the changes wait in the pool for the next flush.
  hold.End();
  uids.End();
  if (!ended_by_abort) EndConversion(run, observer);
  return run;
}

// Records are read ahead on a thread of their own when there is a second core.
bool ReadAhead() { return platform::UsableCores() > 1; }

}  // namespace

ImportRun ConvertImportFile(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8,
                            const ImportObserver& observer, std::optional<bool> read_ahead) {
  if (!read_ahead.value_or(ReadAhead())) {
    CommaRecord record;
    cardfile::Card card;
    std::array<std::uint8_t, cardfile::kCardSize> packed;
    ParsedLine line;
    return ConvertParsedLines(
        [&](bool parse) -> const ParsedLine* {
          return ReadParsedLine(reader, mapping, utf8, record, card, packed, line, parse) ? &line : nullptr;
        },
        mapping.header, observer);
  }
  ParsedLines lines(reader, mapping, utf8);
  return ConvertParsedLines([&](bool) { return lines.Next(); }, mapping.header, observer);
}

void EndConversion(ImportRun& run, const ImportObserver& observer) {
  if (observer.writing) observer.writing();
  storage::FlushAllPages();
  storage::DropFilePages(CardData());
  run.last_card = storage::LastVarRecordNumber(CardData());
}

void FinishImport(ImportRun& run) {
  run.rebuild_after_import = !run.aborted && run.cards_added > 0 && run.last_card != 0;
  storage::FlushAllPages();
}

ImportStep::ImportStep() {
  storage::FlushAllPages();  // a save point: what came before the import is kept
  step_.emplace();
}

BatchImport ImportBatch(const ImportConversion& convert) {
  BatchImport batch;
  StartImport();
  batch.backup = BackUpCardData();
  if (batch.backup.ok()) batch.run = convert();
  FinishImport(batch.run);
  return batch;
}

BatchImport ImportBatch(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8,
                        const ImportObserver& observer, std::optional<bool> read_ahead) {
  return ImportBatch([&] { return ConvertImportFile(reader, mapping, utf8, observer, read_ahead); });
}

}  // namespace transfer
