// The rollback journal's write guard, a part of the page pool.
//
// Nothing changes a protected file's bytes on the disk but through here.
// Every page the pool writes to a protected file is cleared by
// GuardPageWrite first: the interval's journal is made on the first change,
// and before a page that held saved contents is overwritten, those contents
// are durable in the journal (every other changed page that will need it
// goes in the same batch). A page thus becomes writable through one call, and
// nothing above the pool writes the journal. The guard also makes each save
// (GuardSavePoint, at the end of FlushAllPages) and halts all writing to the
// protected files after a failure in the middle of a change, so nothing half
// done is ever saved. journal.h is the journal's interface (what it protects,
// steps, the roll-back); journal_state.h holds the guard's state. Only the
// engine's own modules include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

// ---- Asked by the pool --------------------------------------------------------

// Before the pool writes page `page` of the file to the disk. False when
// writing has halted: the page is then not written.
bool GuardPageWrite(std::uint32_t file, std::int32_t page);
// Whether the journal protects the file (so the next save point syncs it,
// and starting its writing back early pays).
bool GuardProtects(std::uint32_t file);
// Whether a failure halted writing (until the engine is reset).
bool GuardHalted();
// Whether the page may go to the disk as it stands: GuardPageWrite cleared it
// (or would not need to). For checks of the pool's writes.
bool GuardCleared(std::uint32_t file, std::int32_t page);

// The end of FlushAllPages at a save point (no step open): makes what was
// written durable and removes the journal. Does nothing while a step is open
// or when nothing changed since the last save.
void GuardSavePoint();

// Marks FlushAllPages at a save point, so that a failure inside it does not
// halt writing: the exit handlers may try the save again.
class SaveFlushScope {
 public:
  SaveFlushScope();
  ~SaveFlushScope();
  SaveFlushScope(const SaveFlushScope&) = delete;
  SaveFlushScope& operator=(const SaveFlushScope&) = delete;

 private:
  bool was_ = false;
};

// ---- Told by the journal and the I/O error report -----------------------------

// Protects `files` (full names inside the journal's directory, at most
// kJournalMaxFiles) with the journal `journal_name` from now on.
void GuardFiles(const std::string& journal_name, const std::vector<std::string>& files);
// Ends the protection, leaving what is on the disk as it is.
void StopGuarding();
// The interval's journal is let go unsaved (a roll-back follows): its file
// stays on the disk.
void ForgetInterval();

// Every failure the I/O error report reports (io_report.h's failure note): in
// the middle of a change of the protected files (or anywhere inside a step)
// it halts writing; the next start rolls back to the last save.
void GuardNoteFailure(const std::string& file);

}  // namespace storage
