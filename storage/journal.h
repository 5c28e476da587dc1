// The rollback journal: whatever happens to the program, the next start finds
// the protected files exactly as they were at the last save point.
//
// A save point is every FlushAllPages outside a step (Ctrl+S, quitting, the
// start of an export) and the end of the outermost step (an import with the
// rebuild that follows it, a rebuild). Between two save points the files
// change only in ways the journal can undo:
//   - before a page that existed at the last save is first overwritten, its
//     saved contents go to the journal, and the journal is synced before the
//     page is written (pages are journaled in batches: every changed page
//     that will need it goes with the first one);
//   - a file that grows is cut back to its saved length on roll-back;
//   - a file that is deleted or made anew (CreateIndex, the rebuild) has its
//     saved version renamed aside first, and put back on roll-back;
//   - a file that did not exist at the last save is deleted on roll-back.
// A save writes every changed page, syncs every file changed since the last
// save (and the directory when files were made or set aside), then deletes
// the journal: that deletion, once synced, is the save. The files' bytes and
// formats are the same as without a journal; only the journal and the
// set-aside files come and go beside them.
//
// The journal file's layout and the names of the set-aside files are in
// journal_format.h.
//
// A journal whose header does not check was torn while it was made, before
// any file changed: it is deleted. Records are read up to the first that does
// not check (a batch torn while it was written protected nothing yet).
#pragma once

#include <string>
#include <vector>

namespace storage {

// ---- Protection -----------------------------------------------------------

// Rolls back what a crash left (RecoverJournal) and protects `files` (full
// names, each inside the journal's directory, at most 255) until
// StopJournal. REQUIRES: nothing else writes to those files meanwhile (the
// card file's lock).
void StartJournal(const std::string& journal_name, const std::vector<std::string>& files);
// Ends the protection as a crash would: a journal of changes not yet saved
// stays on disk for the next start. Callers save first.
void StopJournal();

enum class Recovery {
  kClean,        // no journal: the files are as saved
  kRolledBack,   // a journal was played back and deleted
  kTornRemoved,  // a journal torn before any file changed was deleted
};

// Puts the files back as they were at their last save when a journal is
// there, and deletes stray set-aside files when none is. Pages of the files
// that the pool holds are forgotten first. A journal for other files than
// `files` is reported as damage and left alone, and so is one that
// CheckJournal finds foreign; one made for the first files of `files` alone
// (when fewer were protected) rolls those back.
Recovery RecoverJournal(const std::string& journal_name, const std::vector<std::string>& files);

enum class JournalCheck {
  kNone,     // no journal waits
  kOwn,      // one waits, and it may be played back
  kForeign,  // one waits that is a link or another user's, or would change such a file
};

// Whether a journal waits to be played back, and whether it may be: the
// journal, each of `files` and each set-aside version that exists must be
// a regular file of this user's, so that nobody else's journal can make the
// user write over a file.
JournalCheck CheckJournal(const std::string& journal_name, const std::vector<std::string>& files);

// ---- Steps ------------------------------------------------------------------

// A step is work that must reach the disk whole or not at all: inside it
// FlushAllPages writes but does not save, and the end of the outermost step
// writes everything and saves. Steps nest.
void BeginStep();
void EndStep();
// Puts the protected files back as they were at the last save, forgetting
// every page of theirs in the pool, and ends every open step. False (having
// done nothing) when no journal is active.
bool UndoStep();
// Ends a step without writing or saving anything (its changes are saved by
// the next save point, or rolled back should none come).
void LeaveStep();

// A step as an object: End saves (when it is the outermost), Undo rolls
// back; one that is neither ended nor undone (an end of the program through
// the I/O error report or a signal unwinds through it) is left without a
// save, so the next start rolls it back.
class JournalStep {
 public:
  JournalStep() { BeginStep(); }
  ~JournalStep() {
    if (open_) LeaveStep();
  }
  JournalStep(const JournalStep&) = delete;
  JournalStep& operator=(const JournalStep&) = delete;

  void End() {
    if (open_) {
      open_ = false;
      EndStep();
    }
  }
  bool Undo() {
    if (!open_) return false;
    open_ = false;
    return UndoStep();
  }

 private:
  bool open_ = true;
};

// True after a failure halted writing (see write_guard.h): until the
// engine is reset nothing more reaches the protected files.
bool JournalHalted();

}  // namespace storage
