// The journal's write guard, a part of the page pool.
//
// Nothing changes a protected file's bytes on the disk but through here.
// Every page the pool writes to a protected file is cleared by
// GuardPageWrites first: before a page that held the last save's contents is
// overwritten those contents are durable in the journal (unless a commit of
// the journal holds the page; every other changed page that will need it
// goes in the same batch), and the new page goes to the journal for the next
// commit. The pages are then written in place through the guard's own
// descriptor of the file (GuardWriteInPlace). A page thus becomes writable
// through one call, and nothing above the pool writes the journal. The guard
// also makes each save (a SaveFlush around the flush of every file at a save
// point) and halts all writing to the protected files after a failure in the
// middle of a change, so nothing half done is ever saved. journal.h is the
// journal's interface (what it protects, saves, steps, the play-back);
// journal_state.h holds the guard's state. Only the engine's own modules
// include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/journal.h"

namespace storage {

// A changed page on its way to the disk; `bytes` null when the writer does
// not hand them over (the save after it then writes in place).
struct PageToWrite {
  std::int32_t page;
  const std::uint8_t* bytes;
};

// ---- Asked by the pool --------------------------------------------------------

// Before the pool writes these pages of the file to the disk. False when
// writing has halted: none of them is then written.
bool GuardPageWrites(std::uint32_t file, std::span<const PageToWrite> pages);
bool GuardPageWrite(std::uint32_t file, std::int32_t page, const std::uint8_t* bytes = nullptr);
// Whether the journal protects the file (its pages are then written through
// GuardWriteInPlace, and the next save point syncs it).
bool GuardProtects(std::uint32_t file);
// Whether a failure halted writing (until the engine is reset).
bool GuardHalted();
// Whether the page may go to the disk as it stands: GuardPageWrites cleared
// it (or would not need to). For checks of the pool's writes.
bool GuardCleared(std::uint32_t file, std::int32_t page);

// Writes `count` pages of a protected file in place from page `first`: 0 or
// the DOS error. While a commit's pages are written a failure is not
// reported by the caller (the page stays changed, the save stands, and the
// journal is kept for the next start: GuardBehind).
int GuardWriteInPlace(std::uint32_t file, std::int32_t first, const std::uint8_t* bytes, std::size_t count);
bool GuardWritingCommit();
// Starts the way to the disk of what was written to a protected file (a hint,
// so the sync that empties the journal has less to wait for).
void GuardStartWriteBack(std::uint32_t file);

// The flush of every file at a save point. Begin, outside a step: when every
// change of the interval is in the journal, the changed pages of the
// protected files go to it as one commit, synced once; a failure of that
// comes back (the pool is then as it was). The flush then writes every
// changed page in place, and End closes the save: after a commit, the
// journal is emptied once it has passed its size; when the interval wrote in
// place what no commit covers, the files written are synced and the journal
// emptied, which is the save (a failure is reported). Begin and End do
// nothing inside a step.
class SaveFlush {
 public:
  SaveFlush() = default;
  ~SaveFlush();
  SaveFlush(const SaveFlush&) = delete;
  SaveFlush& operator=(const SaveFlush&) = delete;

  SaveFailure Begin();
  SaveFailure End();
};

// Empties the journal: every file written in place since it was made or
// emptied is synced, then its header is written anew and synced. When a sync
// of the files fails the journal stays as it was and is not emptied again in
// this run (GuardBehind); when the header's write fails it is written again
// with the next write of the journal.
SaveFailure GuardEmptyJournal();
// Whether the files in place are behind the journal's commits for the rest
// of the run (a commit's page could not be written in place, or a sync of
// them failed): only a play-back brings them up to date.
bool GuardBehind();

// ---- Told by the journal and the I/O error report -----------------------------

// Protects `files` (full names inside the journal's directory, at most
// kJournalMaxFiles) with the journal `journal_name` from now on, and makes
// the journal (when it cannot be made now, the first change or save makes
// it).
void GuardFiles(const std::string& journal_name, const std::vector<std::string>& files);
// Ends the protection, leaving what is on the disk as it is.
void StopGuarding();
// The interval is let go unsaved (a play-back follows): the guard's files
// are closed, the journal stays on the disk.
void ForgetInterval();
// After a play-back inside the protection: the journal is made again.
void RemakeJournal();
// Ends the protection and deletes the journal (not synced: the next journal
// made in the directory syncs it before any file changes). REQUIRES: it is
// empty. A failed deletion comes back; the protection ends all the same.
SaveFailure DeleteJournalFile();

// Every failure the I/O error report reports (io_report.h's failure note): in
// the middle of a change of the protected files (or anywhere inside a step)
// it halts writing; the next start rolls back to the last save.
void GuardNoteFailure(const std::string& file, int code);

}  // namespace storage
