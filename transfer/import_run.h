// The import without its dialog: the backup of CARD.DAT, the conversion of
// every line of an opened import file into a new record of CARD.DAT, and the
// end of the run. The import writes the data file only; it enters no index
// keys, so whoever runs it rebuilds the indexes afterwards when the run asks
// for it (rebuild_after_import).
//
// The dialog calls the steps in this order, with its own windows and
// questions between them:
//   StartImport()         writes all buffered pages, forgets CARD.DAT's;
//   BackUpCardData()      CARD.DAT to CARD.BAK, or an empty CARD.DAT;
//   ConvertImportFile()   one new card per line, then writes all buffered
//                         pages, forgets CARD.DAT's and takes the highest
//                         record number (unless a short line aborted it);
//   FinishImport()        every way out of the import ends here, also one
//                         that never converted anything.
// ImportBatch() runs them one after another for the command line.
//
// The import and the index rebuild that follows it are one step of the card
// file (ImportStep): a crash anywhere between them leaves the card file as it
// was before the import. The dialog's menu entry keeps an ImportStep from
// before StartImport until after its rebuild and then completes it, also
// after a short line (the cards before it stay); cardtool undoes it instead,
// so that its import is all or nothing.
//
// The import record is a Card of the caller's, never the card the browser
// shows; it is packed and the card store stores it (StoreImportCard,
// cardfile::StorePackedCard), and the export reads cards into such a record
// as well (cardfile::LoadCard).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cardfile/card.h"
#include "cardfile/held_keys.h"
#include "platform/file_copy.h"
#include "storage/journal.h"
#include "storage/text_file.h"
#include "transfer/import_line.h"

namespace transfer {

// ---- Lines ----------------------------------------------------------------

// The next line of the import file without its line end; false at the end.
// A line longer than kImportLineMax characters (an ImportLineReader gives
// back one character more than the limit for it) ends the conversion.
using ImportLineSource = std::function<bool(std::string& line)>;
ImportLineSource LinesOf(storage::TextFile& file);
ImportLineSource LinesOf(ImportLineReader& reader);

// ---- The run --------------------------------------------------------------

// The import's messages that the command line shares with the dialog.
inline constexpr std::string_view kFileNotFoundText = "That file is not found!";
inline constexpr std::string_view kNotCommaDelimitedText = "The import file is not a Comma Delimited file!";
inline constexpr std::string_view kBackupFailedText = "*** Backup failed ***";

void StartImport();

struct BackupOutcome {
  bool copied = false;        // CARD.DAT existed and was copied
  platform::CopyResult copy;  // the copy's result when it was tried
  bool ok() const { return copy.ok(); }
};

// Copies CARD.DAT to CARD.BAK in blocks of 2048 bytes, replacing an earlier
// CARD.BAK; when there is no CARD.DAT, creates it empty instead. A failed
// copy is only reported: the caller ends the import and the program goes on.
// REQUIRES: StartImport() ran, so the copy holds every change.
BackupOutcome BackUpCardData();

struct ImportObserver {
  // Each card as it was stored (Zip and Phone bare) and its record number.
  std::function<void(const cardfile::Card& card, std::int32_t record)> card_stored;
  // A column ran past the end of line `line` (counted from 1). When the
  // column is 13 the line's card is still stored after this call.
  std::function<void(std::int32_t line, int column)> line_short;
  // Line `line` is longer than kImportLineMax characters; nothing of it is
  // stored and the run ends.
  std::function<void(std::int32_t line)> line_too_long;
  // Every line is stored; the buffered pages are written next.
  std::function<void()> writing;
};

struct ImportRun {
  std::int32_t lines_read = 0;
  std::int32_t cards_added = 0;
  // The highest record number in CARD.DAT after a full run; after an abort,
  // the number of the last card added (0 when none).
  std::int32_t last_card = 0;
  bool aborted = false;
  std::int32_t short_line = 0;  // the line that ran short or was too long, when aborted
  int short_column = 0;         // 0 for a line too long
  bool line_too_long = false;
  bool rebuild_after_import = false;  // set by FinishImport
  // The keys of the cards stored, made as each was stored, for the rebuild
  // after a full run (utilities::RebuildIndexes). None after an abort, with
  // batching off, or once they would take more than one batch's share of
  // memory (storage::BatchLimit()).
  std::shared_ptr<cardfile::HeldKeys> keys;
};

// Stores a packed card (cardfile::PackCard) as the run's next card
// (cardfile::StorePackedCard) and keeps its keys in run.keys while they are
// kept: every reader of cards stores through here.
void StoreImportCard(ImportRun& run, std::span<const std::uint8_t> packed);

// Reads every line with the mapping into a fresh import record and stores
// it, until the end of the file, a line too long or a short line. A line too
// long ends the run before anything of it is stored. A short line ends it:
// the cards before it stay, and its own card is stored only when the column
// that ran short was column 13 (the next line, if any, is read and counted
// before the run ends, as the abort is noticed before its first column).
//
// While it runs, CARD.DAT is held in memory (storage::FileHold) while it
// takes at most one batch's share of memory (storage::BatchLimit(), half the
// pool-sizing figure); a larger file goes through the pool page by page.
ImportRun ConvertImportFile(const ImportLineSource& lines, const ImportMapping& mapping,
                            const ImportObserver& observer = {});
// The same with the lines of `reader`, which are read and parsed on a thread
// of their own ahead of the cards being stored (transfer/parsed_lines.h)
// when the machine has a second core: the run, the observer's calls and the
// files are the same.
// REQUIRES: nothing else uses the reader meanwhile.
ImportRun ConvertImportFile(ImportLineReader& reader, const ImportMapping& mapping,
                            const ImportObserver& observer = {});

// The end of a conversion that read its file to the end: tells the
// observer it is writing, writes all buffered pages, forgets CARD.DAT's and
// takes the highest record number. Other readers of cards (the vCard
// import) end their conversion with it.
void EndConversion(ImportRun& run, const ImportObserver& observer = {});

// The end of every import: rebuild_after_import := a card was added and no
// line ran short; writes all buffered pages.
void FinishImport(ImportRun& run);

struct BatchImport {
  BackupOutcome backup;
  ImportRun run;
};

// The conversion step of an import: stores the cards, gives the run.
using ImportConversion = std::function<ImportRun()>;

// StartImport, BackUpCardData, `convert` (not after a failed backup) and
// FinishImport: every reader of cards goes through here.
BatchImport ImportBatch(const ImportConversion& convert);

// ImportBatch with ConvertImportFile.
BatchImport ImportBatch(const ImportLineSource& lines, const ImportMapping& mapping,
                        const ImportObserver& observer = {});
BatchImport ImportBatch(ImportLineReader& reader, const ImportMapping& mapping,
                        const ImportObserver& observer = {});

// The import and its rebuild as one step: made, it first saves the changes
// made before the import; Complete writes everything and saves it; Undo puts
// the card file back as it was when the step was made (the backup in
// CARD.BAK stays). Neither (the program ended meanwhile): the next start
// rolls the import back.
class ImportStep {
 public:
  ImportStep();
  void Complete() { step_->End(); }
  void Undo() { step_->Undo(); }

 private:
  std::optional<storage::JournalStep> step_;
};

}  // namespace transfer
