// Imports mutated comma-delimited files into a scratch card file. An import
// file is outside input: whatever its bytes (UTF-8 or not, NUL, quotes that
// never close, a first line of names), the record reader, the header's
// recognition and the parser must finish, and the import must end in its
// own result (cards added, an abort, a record too long) without touching
// memory it does not own. Every card stored must read back as it was
// stored, every card must have its own UID, and after the rebuild the card
// file must pass cardtool's check.
//
// An input is one selector byte and the file. Bit 0 of the selector set:
// the automatic conversion; clear: the next 13 bytes are the mapping, each
// byte's value mod 25 a field code (24, Start Conversion, ends it). Bit 1
// set: a first record of column names maps the columns, as the menu and
// cardtool take it. Bit 2 set: records are read ahead on a thread. Bit 7
// set: a record too long for the import follows the file.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardtool/cardtool.h"
#include "platform/exit_chain.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "transfer/comma_reader.h"
#include "transfer/export_line.h"
#include "transfer/import_columns.h"
#include "transfer/import_line.h"
#include "transfer/import_run.h"
#include "transfer/vcard_text.h"
#include "utilities/rebuild.h"

namespace {

// A folder of the current directory with a fixed name: the file names the
// engine compares are then the same in every run, and so are the
// comparisons the fuzzer learns from.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    const std::string made = "import-fuzz-scratch/";
    std::error_code error;
    std::filesystem::create_directories(made, error);
    if (error) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all("import-fuzz-scratch", ignored);
    });
    return made;
  }();
  return dir;
}

void EmptyScratchDir() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

transfer::ImportMapping MappingOf(const std::uint8_t* data, std::size_t size, std::size_t& used) {
  used = 1;
  if (data[0] & 1) return transfer::AutomaticMapping();
  transfer::ImportMapping mapping;
  for (int k = 1; k <= transfer::kLineColumns && used < size; ++k, ++used) {
    const auto code = static_cast<std::uint8_t>(data[used] % 25);
    if (code == transfer::kStartConversionCode) {
      ++used;
      break;
    }
    mapping.columns.push_back(transfer::TargetOfCode(code));
  }
  return mapping;
}

// The mapping of a first record of names, when bit 1 asks for it and the
// record is one.
void UseHeader(const std::string& file, bool utf8, transfer::ImportMapping& mapping) {
  std::istringstream in(file);
  transfer::CommaRecordReader reader(in);
  transfer::CommaRecord first;
  if (!reader.ReadRecord(first)) return;
  std::vector<std::string> names;
  for (const std::string& field : first.fields)
    names.push_back(utf8 ? field : transfer::Cp437TextToUtf8(field));
  if (std::optional<transfer::ImportMapping> named = transfer::MappingOfHeader(names)) mapping = *named;
}

// The parser alone, record by record: it finishes and keeps every field
// within its width.
void ParseEveryRecord(const std::string& file, const transfer::ImportMapping& mapping, bool utf8) {
  std::istringstream in(file);
  transfer::CommaRecordReader reader(in);
  transfer::CommaRecord record;
  cardfile::Card card;
  bool first = true;
  while (reader.ReadRecord(record)) {
    if (record.too_long != record.fields.empty()) std::abort();
    if (first) transfer::IsCommaDelimited(record);
    first = false;
    if (record.too_long) continue;
    transfer::CardNotes notes;
    transfer::ParseImportRecord(record, mapping, utf8, card, notes);
    for (int f = 0; f < cardfile::kCardFieldCount; ++f) {
      const auto field = static_cast<cardfile::CardField>(f);
      if (card.Length(field) > cardfile::FieldCapacity(field)) std::abort();
    }
  }
}

void ImportIntoScratchCardFile(const std::string& file, const transfer::ImportMapping& mapping, bool utf8,
                               bool read_ahead) {
  EmptyScratchDir();
  storage::ResetStorageEngine();
  storage::SeedRandom(1);  // the names of spill files, the same every run
  cardfile::ResetCardStore();
  cardfile::ProgramFiles().SetProgramDir(ScratchDir());
  storage::SetSpillDirectory(ScratchDir());
  storage::SetMaxOpenFiles(10);
  cardfile::OpenCardFile();

  std::vector<std::pair<std::int32_t, cardfile::Card>> stored;
  transfer::ImportObserver observer;
  observer.card_stored = [&stored](const cardfile::Card& card, std::int32_t record) {
    stored.emplace_back(record, card);
  };
  std::istringstream in(file);
  transfer::CommaRecordReader reader(in);
  const transfer::BatchImport batch = transfer::ImportBatch(reader, mapping, utf8, observer, read_ahead);
  if (!batch.backup.ok()) std::abort();  // a scratch directory always takes the backup
  if (batch.run.cards_added != static_cast<std::int32_t>(stored.size())) std::abort();
  if (batch.run.rebuild_after_import == batch.run.aborted && batch.run.cards_added > 0) std::abort();

  for (const auto& [record, card] : stored) {
    cardfile::Card back;
    cardfile::LoadCard(record, back);
    for (int f = 0; f < cardfile::kCardFieldCount; ++f) {
      const auto field = static_cast<cardfile::CardField>(f);
      if (back.Get(field) != card.Get(field)) std::abort();
    }
  }

  // Every card has a UID of its own.
  if (cardfile::CheckCardUids() != 0) std::abort();

  // The rebuild the menu runs after the import (or the user's Reindex after
  // an abort), then cardtool's check of every file.
  storage::FlushAllPages();
  storage::CloseAllFiles();
  utilities::RebuildIndexes();
  storage::FlushAllPages();
  storage::CloseAllFiles();
  std::ostringstream out, err;
  const std::vector<std::string> args = {ScratchDir()};
  if (cardtool::VerifyCardFileCommand(args, out, err) != 0) {
    std::fputs(out.str().c_str(), stderr);
    std::fputs(err.str().c_str(), stderr);
    std::abort();
  }
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  platform::SetReportOutput(
      [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      },
      [] {});
  std::size_t used = 0;
  transfer::ImportMapping mapping = MappingOf(data, size, used);
  std::string file(reinterpret_cast<const char*>(data + used), size - used);
  if (data[0] & 0x80) {
    file += "\"" + std::string(transfer::kImportLineMax, size > used ? file[0] : 'x') + "\"\r\n";
  }
  std::istringstream text(file);
  const bool utf8 = transfer::IsUtf8Text(text);
  if (data[0] & 2) UseHeader(file, utf8, mapping);
  ParseEveryRecord(file, mapping, utf8);
  try {
    ImportIntoScratchCardFile(file, mapping, utf8, (data[0] & 4) != 0);
  } catch (const platform::ProgramEnd&) {
    // The I/O error report: a scratch card file on a sound disk never needs it.
    std::abort();
  }
  return 0;
}
