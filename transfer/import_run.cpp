#include "transfer/import_run.h"

#include <array>
#include <string>

#include "cardfile/card_store.h"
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

ImportLineSource LinesOf(storage::TextFile& file) {
  return [&file](std::string& line) { return file.ReadLine(&line); };
}

ImportLineSource LinesOf(ImportLineReader& reader) {
  return [&reader](std::string& line) { return reader.ReadLine(line); };
}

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

void StoreImportCard(ImportRun& run, std::span<const std::uint8_t> packed) {
  if (run.cards_added == 0 && storage::BatchingOn()) run.keys = std::make_shared<cardfile::HeldKeys>();
  run.last_card = cardfile::StorePackedCard(packed);
  ++run.cards_added;
  if (run.keys && !run.keys->AddPacked(run.last_card, packed, storage::BatchLimit())) run.keys.reset();
}

namespace {

// ConvertImportFile's work on the parsed lines that `next(parse)` gives (null
// at the end); `parse` false: the line is only counted, its parse not used.
template <typename NextLine>
ImportRun ConvertParsedLines(NextLine next, const ImportObserver& observer) {
  ImportRun run;
  cardfile::Card stored;  // for the observer
  bool ended_by_abort = false;
  // CARD.DAT is held in memory while the cards go in, as long as it takes
  // at most one batch's share of memory; beyond, the pool pages it.
  storage::FileHold hold(CardData(), storage::BatchLimit());
  for (const ParsedLine* line = next(true); line != nullptr; line = next(!run.aborted)) {
    ++run.lines_read;
    if (run.aborted) {  // the abort flag is tested before the line's first column
      ended_by_abort = true;
      break;
    }
    if (line->too_long) {
      run.aborted = true;
      run.line_too_long = true;
      run.short_line = run.lines_read;
      if (observer.line_too_long) observer.line_too_long(run.lines_read);
      ended_by_abort = true;
      break;
    }
    const ImportLineResult& parsed = line->result;
    if (parsed.aborted) {
      run.aborted = true;
      run.short_line = run.lines_read;
      run.short_column = parsed.short_column;
      if (observer.line_short) observer.line_short(run.lines_read, parsed.short_column);
      if (!parsed.store_card) {
        ended_by_abort = true;
        break;
      }
    }
    StoreImportCard(run, line->packed);
    hold.KeepWithin();
    if (observer.card_stored) {
      stored.Clear();
      cardfile::UnpackCard(line->packed, stored);
      observer.card_stored(stored, run.last_card);
    }
  }
  if (ended_by_abort) run.keys.reset();  // no rebuild follows
  if (!ended_by_abort) EndConversion(run, observer);
  hold.End();  // after an abort its changes wait in the pool for the next flush
  return run;
}

// Lines are read ahead on a thread of their own when there is a second core.
bool ReadAhead() { return platform::UsableCores() > 1; }

}  // namespace

ImportRun ConvertImportFile(const ImportLineSource& lines, const ImportMapping& mapping,
                            const ImportObserver& observer) {
  std::string text;
  cardfile::Card card;
  std::array<std::uint8_t, cardfile::kCardSize> packed;
  ParsedLine line;
  return ConvertParsedLines(
      [&](bool parse) -> const ParsedLine* {
        if (!lines(text)) return nullptr;
        line.too_long = text.size() > kImportLineMax;
        if (!line.too_long && parse) {
          line.result = ParseImportLine(text, mapping, card);
          line.packed = cardfile::PackCard(card, packed);
        }
        return &line;
      },
      observer);
}

ImportRun ConvertImportFile(ImportLineReader& reader, const ImportMapping& mapping,
                            const ImportObserver& observer) {
  if (!ReadAhead()) return ConvertImportFile(LinesOf(reader), mapping, observer);
  ParsedLines lines(reader, mapping);
  return ConvertParsedLines([&](bool) { return lines.Next(); }, observer);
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

BatchImport ImportBatch(const ImportLineSource& lines, const ImportMapping& mapping,
                        const ImportObserver& observer) {
  return ImportBatch([&] { return ConvertImportFile(lines, mapping, observer); });
}

BatchImport ImportBatch(ImportLineReader& reader, const ImportMapping& mapping,
                        const ImportObserver& observer) {
  return ImportBatch([&] { return ConvertImportFile(reader, mapping, observer); });
}

}  // namespace transfer
