// Where the engine calls the rollback journal (journal.h): the few points at
// which a protected file's bytes on disk change. Only the engine's own
// modules include this header.
#pragma once

#include <cstdint>
#include <string>

namespace storage {

// Before the pool writes a page to its file (WriteToDisk). Makes sure the
// interval's journal exists and, for a page that held saved contents, that
// those contents are durable in the journal, journaling every other changed
// page that will need it in the same batch. False when the journal has
// halted writing: the page is then not written.
bool JournalBeforePageWrite(std::uint32_t file, std::int32_t page);

// Whether the file is one the journal protects, which the next save point
// syncs (so starting its writing back early pays).
bool JournalSyncsFile(std::uint32_t file);

// Before a file is created or emptied (RewriteUntypedFile, after the table
// closed it): a saved version is set aside first.
void JournalBeforeCreate(const std::string& name);

// Instead of deleting a file (DeleteStorageFile, after its pages were
// dropped and it was closed): true when the journal set its saved version
// aside, which is the deletion; false when the caller deletes it.
bool JournalTakesDeletion(const std::string& name);

// The end of FlushAllPages at a save point (no step open): makes what was
// written durable and removes the journal. Does nothing while a step is open
// or when nothing changed since the last save.
void JournalSavePoint();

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

// From the I/O error report: a failure in the middle of a change of the card
// file (or anywhere inside a step) halts writing, so nothing half done is
// ever saved; the next start rolls back to the last save.
void JournalNoteFailure(const std::string& file);

}  // namespace storage
