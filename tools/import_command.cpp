// cardtool import CSV DIR: the import's automatic conversion into the card
// file in DIR, then the index rebuild, as the menu's import does it. Unlike
// the menu's import it is all or nothing: a line that runs short (or any
// failure) leaves the card file as it was, and the message names the line.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "cardfile/card_store.h"
#include "platform/dos_file.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "tools/card_dir.h"
#include "tools/cardtool.h"
#include "transfer/import_line.h"
#include "transfer/import_run.h"
#include "utility/rebuild.h"

namespace tools {
namespace {

constexpr std::string_view kFileUnreadableText = "That file cannot be read!";

// 0 when the existing file opens for reading, else the DOS error number.
int ReadError(const std::string& name) {
  platform::DosFile file;
  int code = file.Assign(name);
  if (code == 0) code = file.Reset(platform::OpenMode::kRead);
  return code;
}

// Creates DIR when it is missing; false (with the message) when it cannot be
// a card file's directory.
bool MakeCardDir(const std::string& dir, std::ostream& err) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return true;
  if (!std::filesystem::exists(dir, error)) {
    std::filesystem::create_directories(dir, error);
    if (!error) return true;
  }
  err << "cardtool: " << dir << ": cannot be made a card file directory\n";
  return false;
}

}  // namespace

int ImportCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  const std::string& csv = args[0];
  const std::string& dir = args[1];
  std::error_code error;
  if (!std::filesystem::exists(csv, error)) {
    err << "cardtool: " << csv << ": " << transfer::kFileNotFoundText << "\n";
    return kBadArgument;
  }
  // A file that is there but cannot be read (no permission, a directory)
  // says so rather than that it is missing.
  std::ifstream in;
  int code = ReadError(csv);
  if (code == 0) in.open(csv, std::ios::binary);
  if (!in.is_open()) {
    err << "cardtool: " << csv << ": " << kFileUnreadableText;
    if (code != 0) err << " (DOS error " << code << ")";
    err << "\n";
    return kBadArgument;
  }
  transfer::ImportLineReader reader(in);
  std::string first_line;
  if (!reader.ReadLine(first_line) || !transfer::IsCommaDelimited(first_line)) {
    err << "cardtool: " << csv << ": " << transfer::kNotCommaDelimitedText << "\n";
    return kBadArgument;
  }
  in.clear();
  in.seekg(0);  // the conversion starts with the first line again
  if (!MakeCardDir(dir, err)) return kBadArgument;

  return RunOnCardFile(dir, CardAccess::kWrite, err, [&] {
    cardfile::OpenCardFile();
    transfer::ImportStep step;
    transfer::BatchImport batch = transfer::ImportBatch(transfer::LinesOf(reader), transfer::AutomaticMapping());
    if (!batch.backup.ok()) {
      step.Complete();  // nothing was added
      err << transfer::kBackupFailedText << " (DOS error " << batch.backup.copy.error << ")\n";
      return 1;
    }
    if (batch.run.line_too_long) {
      err << transfer::kLineTooLongText << " " << transfer::kLineLimitText << "\n";
      return 1;
    }
    if (batch.run.aborted) {
      step.Undo();
      err << "cardtool: " << csv << ": line " << batch.run.short_line << ": " << transfer::kTooManyFieldsText
          << "\n";
      err << "cardtool: " << dir << ": nothing was imported, the card file is as it was"
          << (batch.backup.copied ? " (CARD.BAK holds its copy)" : "") << "\n";
      return 1;
    }
    if (batch.run.rebuild_after_import) {
      storage::FlushAllPages();
      storage::CloseAllFiles();
      utility::RebuildIndexes();
    }
    step.Complete();
    out << "lines read: " << batch.run.lines_read << "\n";
    out << "highest record number: " << batch.run.last_card << "\n";
    return 0;
  });
}

}  // namespace tools
