#include "transfer/import_run.h"

#include <array>
#include <vector>

#include "cardfile/file_names.h"
#include "storage/file_helpers.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"

namespace transfer {
namespace {

using cardfile::FileId;
using cardfile::FileName;

const std::string& CardData() { return FileName(FileId::CardDat); }

}  // namespace

storage::FieldList CardFieldSpecs() {
  static const std::vector<storage::FieldSpec> fields = [] {
    std::vector<storage::FieldSpec> list;
    const cardfile::FieldListArea& area = cardfile::kCardFieldList;
    for (std::size_t i = 0; i + 1 < area.size(); i += 2) {
      list.push_back({area[i], area[i + 1]});
      if (area[i + 1] == 0) break;
    }
    return list;
  }();
  return fields;
}

std::int32_t StoreImportRecord(const cardfile::Card& card) {
  std::array<std::uint8_t, cardfile::kCardBufferSize> packed;
  const std::uint16_t length = storage::PackFields(card.bytes, packed, CardFieldSpecs());
  return storage::AddVarRecord(CardData(), std::span<const std::uint8_t>(packed.data(), length));
}

void LoadImportRecord(std::int32_t record, cardfile::Card& card) {
  std::array<std::uint8_t, cardfile::kCardBufferSize> packed{};
  card.Clear();
  storage::GetVarRecord(CardData(), record, packed);
  storage::UnpackFields(packed, card.bytes, CardFieldSpecs());
}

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

ImportRun ConvertImportFile(const ImportLineSource& lines, const ImportMapping& mapping,
                            const ImportObserver& observer) {
  ImportRun run;
  cardfile::Card record;
  std::string line;
  bool ended_by_abort = false;
  while (lines(line)) {
    ++run.lines_read;
    if (run.aborted) {  // the abort flag is tested before the line's first column
      ended_by_abort = true;
      break;
    }
    if (line.size() > kImportLineMax) {
      run.aborted = true;
      run.line_too_long = true;
      run.short_line = run.lines_read;
      if (observer.line_too_long) observer.line_too_long(run.lines_read);
      ended_by_abort = true;
      break;
    }
    const ImportLineResult parsed = ParseImportLine(line, mapping, record);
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
    run.last_card = StoreImportRecord(record);
    ++run.cards_added;
    if (observer.card_stored) observer.card_stored(record, run.last_card);
  }
  if (!ended_by_abort) EndConversion(run, observer);
  return run;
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

}  // namespace transfer
