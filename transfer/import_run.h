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
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/held_keys.h"
#include "platform/file_copy.h"
#include "storage/journal.h"
#include "transfer/comma_reader.h"
#include "transfer/contact.h"
#include "transfer/import_line.h"

namespace transfer {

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
  // A column ran past the end of record `line` (counted from 1). When the
  // column is the mapping's last, the record's card is still stored after
  // this call.
  std::function<void(std::int32_t line, int column)> line_short;
  // Record `line` is longer than kImportLineMax characters; nothing of it
  // is stored and the run ends.
  std::function<void(std::int32_t line)> line_too_long;
  // Every record is stored; the buffered pages are written next.
  std::function<void()> writing;
};

// A card stored with some fields cut to their capacity.
struct CutCard {
  std::int64_t line = 0;              // the line its record or vCard began on
  std::string last_name, first_name;  // as stored (code page 437)
  std::vector<cardfile::CardField> fields;
};

inline constexpr std::size_t kCutCardsListed = 20;
inline constexpr std::size_t kNotKeptListed = 32;

// What the cards of a run changed or left out, over all of them.
struct ImportNotes {
  std::int64_t fields_cut = 0;
  std::int64_t cards_cut = 0;
  std::vector<CutCard> cut_cards;  // the first kCutCardsListed of them
  std::int64_t characters_replaced = 0;
  std::int64_t items_not_kept = 0;
  std::map<std::string, std::int64_t> not_kept;  // by name, the first kNotKeptListed names
  std::int64_t uids_taken = 0;                   // imported UIDs another card held: a new one given

  // Adds one card's notes; `line` is where it began in the file.
  void Add(const CardNotes& notes, std::int64_t line, const cardfile::Card& card);
  bool changed_anything() const { return fields_cut + characters_replaced + items_not_kept + uids_taken > 0; }
};

struct ImportRun {
  std::int32_t lines_read = 0;  // records (or vCards) read, a first line of column names not counted
  std::int32_t cards_added = 0;
  // The highest record number in CARD.DAT after a full run; after an abort,
  // the number of the last card added (0 when none).
  std::int32_t last_card = 0;
  bool aborted = false;
  std::int32_t short_line = 0;       // the record that ran short or was too long, when aborted (from 1)
  std::int64_t short_file_line = 0;  // the line of the file it began on
  int short_column = 0;              // 0 for a record too long
  bool line_too_long = false;
  bool rebuild_after_import = false;  // set by FinishImport
  ImportNotes notes;
  // The keys of the cards stored, made as each was stored, for the rebuild
  // after a full run (utilities::RebuildIndexes). None after an abort, with
  // batching off, or once they would take more than one batch's share of
  // memory (storage::BatchLimit()).
  std::shared_ptr<cardfile::HeldKeys> keys;
};

// Stores a packed card (cardfile::PackCard) as the run's next card
// (cardfile::StorePackedCard, with `uid` when it came with one) and keeps
// its keys in run.keys while they are kept: every reader of cards stores
// through here. False when another card held `uid` and the card got a new
// one.
bool StoreImportCard(ImportRun& run, std::span<const std::uint8_t> packed, std::string_view uid = {});

// Reads every record with the mapping into a fresh import record and
// stores it, until the end of the file, a record too long or a short
// record; a first record that names the columns (mapping.header) is passed
// over. `utf8`: the file is UTF-8 (IsUtf8Text), else code page 437. A
// record too long ends the run before anything of it is stored. A short
// record ends it: the cards before it stay, and its own card is stored only
// when the column that ran short was the mapping's last (the next record,
// if any, is read and counted before the run ends, as the abort is noticed
// before its first column).
//
// The records are read and parsed on a thread of their own ahead of the
// cards being stored (transfer/parsed_lines.h) when the machine has a
// second core: the run, the observer's calls and the files are the same.
// While it runs, CARD.DAT is held in memory (storage::FileHold) while it
// takes at most one batch's share of memory (storage::BatchLimit(), half
// the pool-sizing figure); a larger file goes through the pool page by
// page.
// `read_ahead` decides it for tests and benchmarks.
// REQUIRES: nothing else uses the reader meanwhile.
ImportRun ConvertImportFile(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8,
                            const ImportObserver& observer = {}, std::optional<bool> read_ahead = {});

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
BatchImport ImportBatch(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8,
                        const ImportObserver& observer = {}, std::optional<bool> read_ahead = {});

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
