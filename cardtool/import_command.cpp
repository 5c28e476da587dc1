// cardtool import FILE DIR [--no-header]: the import of a comma-delimited
// file or of a vCard file into the card file in DIR, then the index
// rebuild, as the menu's import does it. A file is a vCard file when its
// first line that is not empty is BEGIN:VCARD; a name ending in ".vcf" or
// ".vcard" must be one. A comma-delimited file whose first line names its
// columns as other address books name them is read by those names (the
// mapping used is printed first); any other (and every file with
// --no-header) has the export's column order, its first line a card.
// Unlike the menu's import it is all or nothing: a record that runs short
// (or any failure) leaves the card file as it was, and the message names
// its line. What the cards could not hold, or held only cut or changed, is
// reported on the error stream.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "cardfile/card_store.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "platform/dos_file.h"
#include "platform/user_dirs.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "transfer/comma_reader.h"
#include "transfer/export_line.h"
#include "transfer/import_columns.h"
#include "transfer/import_line.h"
#include "transfer/import_run.h"
#include "transfer/vcard_import.h"
#include "transfer/vcard_text.h"
#include "utilities/rebuild.h"

namespace cardtool {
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
  if (!std::filesystem::exists(dir, error) && platform::MakePrivateDirectories(dir) == 0) return true;
  err << "cardtool: " << dir << ": cannot be made a card file directory\n";
  return false;
}

bool NamesVCardFile(const std::string& file) {
  std::string extension = std::filesystem::path(file).extension().string();
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return extension == ".vcf" || extension == ".vcard";
}

// Runs `import` on the card file in DIR as one step of it (ImportStep);
// after a full run the indexes are rebuilt, the step is saved and `report`
// says how it went (its result is the exit code).
int RunImport(const std::string& file, const std::string& dir, std::ostream& err,
              const std::function<transfer::BatchImport()>& import,
              const std::function<int(const transfer::BatchImport&)>& report) {
  return RunOnCardFile(dir, CardAccess::kWrite, err, [&] {
    cardfile::OpenCardFile();
    transfer::ImportStep step;
    transfer::BatchImport batch = import();
    if (!batch.backup.ok()) {
      step.Complete();  // nothing was added
      err << transfer::kBackupFailedText << " (DOS error " << batch.backup.copy.error << ")\n";
      return 1;
    }
    if (batch.run.line_too_long) {
      step.Undo();  // the cards before the long line go too
      err << "cardtool: " << file << ": line " << batch.run.short_file_line << ": "
          << transfer::kLineTooLongText << " " << transfer::kLineLimitText << "\n";
      err << "cardtool: " << dir << ": nothing was imported, the card file is as it was"
          << (batch.backup.copied ? " (CARD.BAK holds its copy)" : "") << "\n";
      return 1;
    }
    if (batch.run.aborted) {
      step.Undo();
      err << "cardtool: " << file << ": line " << batch.run.short_file_line << ": "
          << transfer::kTooManyFieldsText << "\n";
      err << "cardtool: " << dir << ": nothing was imported, the card file is as it was"
          << (batch.backup.copied ? " (CARD.BAK holds its copy)" : "") << "\n";
      return 1;
    }
    if (batch.run.rebuild_after_import) {
      storage::FlushAllPages();
      storage::CloseAllFiles();
      utilities::RebuildIndexes({}, batch.run.keys.get());
    }
    step.Complete();
    return report(batch);
  });
}

// "skipped 3 cards without END:VCARD (the first at line 12)".
void ReportSkipped(std::ostream& err, const std::string& file, const transfer::VCardSkippedLines& skipped,
                   std::string_view one, std::string_view many) {
  if (skipped.count == 0) return;
  err << "cardtool: " << file << ": skipped " << skipped.count << " " << (skipped.count == 1 ? one : many)
      << (skipped.count == 1 ? " (line " : " (the first at line ") << skipped.first_line << ")\n";
}

std::string FieldName(cardfile::CardField field) {
  for (int column = 0; column < transfer::kLineColumns; ++column) {
    if (transfer::kLineColumnFields[column] == field) return std::string(transfer::kImportFieldNames[column]);
  }
  return "Back side";
}

// UTF-8 text from the file for a message line: no control character.
std::string Printable(std::string_view text) { return PrintableText(std::string(text)); }

// What the cards changed or left out, on the error stream.
void ReportNotes(std::ostream& err, const std::string& file, const transfer::ImportNotes& notes) {
  for (const transfer::CutCard& cut : notes.cut_cards) {
    err << "cardtool: " << file << ": line " << cut.line;
    if (!cut.last_name.empty() || !cut.first_name.empty()) {
      // Card text goes out as UTF-8, its bytes as the glyphs they show.
      err << " (" << transfer::CardToUtf8(cut.last_name) << (cut.first_name.empty() ? "" : ", ")
          << transfer::CardToUtf8(cut.first_name) << ")";
    }
    err << ": cut to fit the card:";
    for (std::size_t i = 0; i < cut.fields.size(); ++i) err << (i ? ", " : " ") << FieldName(cut.fields[i]);
    err << "\n";
  }
  if (notes.cards_cut > static_cast<std::int64_t>(notes.cut_cards.size())) {
    err << "cardtool: " << file << ": and "
        << notes.cards_cut - static_cast<std::int64_t>(notes.cut_cards.size())
        << " more cards with fields cut\n";
  }
  if (notes.fields_cut > 0) {
    err << "cardtool: " << file << ": " << notes.fields_cut << (notes.fields_cut == 1 ? " field" : " fields")
        << " cut to fit the card\n";
  }
  if (notes.characters_replaced > 0) {
    err << "cardtool: " << file << ": " << notes.characters_replaced
        << (notes.characters_replaced == 1 ? " character" : " characters")
        << " that code page 437 lacks stored as \"?\"\n";
  }
  if (!notes.not_kept.empty()) {
    err << "cardtool: " << file << ": not kept (no place on a card):";
    bool first = true;
    for (const auto& [name, count] : notes.not_kept) {
      err << (first ? " " : ", ") << Printable(name) << " " << count;
      first = false;
    }
    err << "\n";
  }
  if (notes.uids_taken > 0) {
    err << "cardtool: " << file << ": " << notes.uids_taken
        << (notes.uids_taken == 1 ? " card whose UID another card holds was"
                                  : " cards whose UIDs other cards hold were")
        << " given a new one\n";
  }
}

int ReportVCardImport(const std::string& file, const transfer::VCardImportReport& report,
                      const transfer::ImportRun& run, std::ostream& out, std::ostream& err) {
  ReportSkipped(err, file, report.unfinished_cards, "card without END:VCARD", "cards without END:VCARD");
  ReportSkipped(err, file, report.nameless_cards, "card without N, FN and ORG",
                "cards without N, FN and ORG");
  ReportSkipped(err, file, report.malformed_lines, "line that is no vCard line",
                "lines that are no vCard line");
  ReportSkipped(err, file, report.lines_outside_cards, "line outside any card", "lines outside any card");
  ReportSkipped(err, file, report.too_long_properties, "property longer than 65536 bytes",
                "properties longer than 65536 bytes");
  ReportNotes(err, file, run.notes);
  out << "cards read: " << report.cards_read << "\n";
  out << "highest record number: " << run.last_card << "\n";
  if (report.cards_read == 0) {
    err << "cardtool: " << file << ": no complete card in the file\n";
    return 1;
  }
  return 0;
}

// The mapping a first line of names gave, one line per column.
void PrintMapping(std::ostream& out, const transfer::ImportMapping& mapping) {
  out << "columns by the names of the first line:\n";
  for (std::size_t k = 0; k < mapping.columns.size(); ++k) {
    out << "  " << k + 1 << " \"" << Printable(k < mapping.names.size() ? mapping.names[k] : "")
        << "\": " << transfer::TargetName(mapping.columns[k]) << "\n";
  }
}

}  // namespace

int ImportCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  const std::string& file = args[0];
  const std::string& dir = args[1];
  bool no_header = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--no-header" && !no_header) {
      no_header = true;
    } else {
      err << "cardtool import: unexpected argument \"" << PrintableText(args[i]) << "\"\n";
      return kBadArgument;
    }
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) {
    err << "cardtool: " << file << ": " << transfer::kFileNotFoundText << "\n";
    return kBadArgument;
  }
  // Only a file's lines can be imported: a device or a pipe has no end.
  if (!std::filesystem::is_regular_file(status)) {
    err << "cardtool: " << file << ": " << kFileUnreadableText << "\n";
    return kBadArgument;
  }
  // The backup copies CARD.DAT over CARD.BAK first, and the import writes
  // the others.
  if (IsCardFilePart(dir, file)) {
    err << "cardtool: " << file << ": a file of the card file in " << dir << " cannot be imported into it\n";
    return kBadArgument;
  }
  // A file that is there but cannot be read (no permission) says so rather
  // than that it is missing.
  std::ifstream in;
  const int code = ReadError(file);
  if (code == 0) in.open(file, std::ios::binary);
  if (!in.is_open()) {
    err << "cardtool: " << file << ": " << kFileUnreadableText;
    if (code != 0) err << " (DOS error " << code << ")";
    err << "\n";
    return kBadArgument;
  }
  const bool vcard = transfer::LooksLikeVCard(in);
  in.clear();
  in.seekg(0);
  if (!vcard && NamesVCardFile(file)) {
    err << "cardtool: " << file << ": not a vCard file (its first line is not BEGIN:VCARD)\n";
    return kBadArgument;
  }
  transfer::ImportMapping mapping = transfer::AutomaticMapping();
  bool utf8 = false;
  if (!vcard) {
    utf8 = transfer::IsUtf8Text(in);
    transfer::CommaRecordReader first(in);
    transfer::CommaRecord record;
    if (!first.ReadRecord(record) || !transfer::IsCommaDelimited(record)) {
      err << "cardtool: " << file << ": " << transfer::kNotCommaDelimitedText << "\n";
      return kBadArgument;
    }
    if (!no_header) {
      std::vector<std::string> names;
      for (const std::string& name : record.fields)
        names.push_back(utf8 ? name : transfer::Cp437TextToUtf8(name));
      if (std::optional<transfer::ImportMapping> named = transfer::MappingOfHeader(names)) mapping = *named;
    }
    in.clear();
    in.seekg(0);  // the conversion starts with the first line again
  }
  if (!MakeCardDir(dir, err)) return kBadArgument;

  if (vcard) {
    transfer::VCardReader reader(in);
    transfer::VCardImportReport report;
    return RunImport(
        file, dir, err, [&] { return transfer::ImportVCardBatch(reader, report); },
        [&](const transfer::BatchImport& batch) {
          return ReportVCardImport(file, report, batch.run, out, err);
        });
  }
  if (mapping.header) PrintMapping(out, mapping);
  transfer::CommaRecordReader records(in);
  return RunImport(
      file, dir, err, [&] { return transfer::ImportBatch(records, mapping, utf8); },
      [&](const transfer::BatchImport& batch) {
        ReportNotes(err, file, batch.run.notes);
        out << "lines read: " << batch.run.lines_read << "\n";
        out << "highest record number: " << batch.run.last_card << "\n";
        return 0;
      });
}

}  // namespace cardtool
