// Imports mutated comma-delimited files into a scratch card file. An import
// file is outside input: whatever its bytes, the line reader and the parser
// must finish, and the import must end in its own result (cards added, an
// abort, a line too long) without touching memory it does not own. Every
// card stored must read back as it was stored, and after the rebuild the
// card file must pass cardtool's check.
//
// An input is one selector byte and the file. Bit 0 of the selector set:
// the automatic conversion; clear: the next 13 bytes are the mapping, each
// byte's value mod 16 a field code (15, Start Conversion, ends it). Bit 7
// set: a line too long for the import follows the file.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "cardtool/cardtool.h"
#include "platform/exit_chain.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "transfer/export_line.h"
#include "transfer/import_line.h"
#include "transfer/import_run.h"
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
  transfer::ImportMapping mapping{};
  for (int k = 1; k <= transfer::kLineColumns && used < size; ++k, ++used) {
    const auto code = static_cast<std::uint8_t>(data[used] % 16);
    if (code == transfer::kStartConversionCode) {
      ++used;
      break;
    }
    mapping[static_cast<std::size_t>(k)] = code;
  }
  return mapping;
}

// The parser alone, line by line: it finishes and keeps every field within
// its width.
void ParseEveryLine(const std::string& file, const transfer::ImportMapping& mapping) {
  std::istringstream in(file);
  transfer::ImportLineReader reader(in);
  std::string line;
  cardfile::Card card;
  bool first = true;
  while (reader.ReadLine(line)) {
    if (line.size() > transfer::kImportLineMax + 1) std::abort();
    if (first) transfer::IsCommaDelimited(line);
    first = false;
    transfer::ParseImportLine(line, mapping, card);
    for (int f = 0; f < cardfile::kCardFieldCount; ++f) {
      const auto field = static_cast<cardfile::CardField>(f);
      if (card.Length(field) > cardfile::FieldCapacity(field)) std::abort();
    }
  }
}

void ImportIntoScratchCardFile(const std::string& file, const transfer::ImportMapping& mapping) {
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
  transfer::ImportLineReader reader(in);
  const transfer::BatchImport batch = transfer::ImportBatch(transfer::LinesOf(reader), mapping, observer);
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
  const transfer::ImportMapping mapping = MappingOf(data, size, used);
  std::string file(reinterpret_cast<const char*>(data + used), size - used);
  if (data[0] & 0x80) {
    file += "\"" + std::string(transfer::kImportLineMax, size > used ? file[0] : 'x') + "\"\r\n";
  }
  ParseEveryLine(file, mapping);
  try {
    ImportIntoScratchCardFile(file, mapping);
  } catch (const platform::ProgramEnd&) {
    // The I/O error report: a scratch card file on a sound disk never needs it.
    std::abort();
  }
  return 0;
}
