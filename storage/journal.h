// The journal: whatever happens to the program, the next start finds the
// protected files exactly as they were at the last completed save.
//
// A save point is every FlushAllPages outside a step (Ctrl+S, quitting, the
// start of an export) and the end of the outermost step (an import with the
// rebuild that follows it, a rebuild). The journal file beside the files is
// made when the protection starts and is the only file a save waits for:
//   - a save appends every page it changes to the journal, then a commit
//     record, and syncs the journal once: that sync is the save. The pages
//     are then written in place without waiting for the disk.
//   - between two saves the files change on the disk only in ways the
//     journal can take back: a page that held the last save's contents is
//     first kept in the journal (synced before the page is overwritten)
//     unless a commit of the journal holds it; a file that grows is cut back;
//     a file made anew is set aside first; a file that did not exist is
//     deleted. A page written in place between saves goes to the journal as
//     well, so the next commit covers it.
//   - the journal is emptied (every file written in place since is synced,
//     then the journal's header written anew) when it passes
//     kJournalEmptyBytes after a commit, before a backup copies the files
//     (SaveAndEmptyJournal), and when the protection ends (CloseJournal, which
//     then deletes it). A save that wrote a file anew or was made inside a
//     step (a rebuild, an import) writes its pages in place and is made by
//     emptying the journal instead of by a commit.
// A play-back (RecoverJournal, at every start) takes back what the last
// interval changed, writes every page of the journal's commits into the
// files, gives each file its length at the last commit, syncs them and
// deletes the journal. At the end of a run, and after it, the files' bytes
// and formats are the same as without a journal.
//
// A save that fails (a write or a sync of the journal) is never tried again
// as if it could have worked: it has failed, the pages it would have saved
// stay changed in the pool, and the next save writes them all anew. A failure
// in the middle of a change halts all writing; the next start takes the
// interval back.
//
// The journal file's layout and the names of the set-aside files are in
// journal_format.h. A journal whose header does not check was torn while it
// was made or emptied, when the files held what it held: it is deleted.
// Records are read up to the first that does not check (a batch torn while
// it was written protected nothing yet, a commit torn was not made).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

// The journal is emptied after a commit that takes it past this size.
inline constexpr std::int64_t kJournalEmptyBytes = std::int64_t{4} << 20;

// ---- Protection -----------------------------------------------------------

// Plays back what a run left (RecoverJournal), makes the journal (or, when
// it cannot be made now, leaves that to the first change), and protects
// `files` (full names, each inside the journal's directory, at most
// 100) until CloseJournal or StopJournal. REQUIRES: nothing else writes to
// those files meanwhile (the card file's lock).
void StartJournal(const std::string& journal_name, const std::vector<std::string>& files);
// Ends the protection as a crash would: the journal stays on disk for the
// next start. Callers save first, or mean to leave the last save.
void StopJournal();

enum class Recovery {
  kClean,        // no journal, or one that held nothing to play
  kRolledBack,   // the files did not hold the last save: they were put back to it
  kReplayed,     // the files held the journal's saves already (they were written again)
  kTornRemoved,  // a journal torn before any file changed was deleted
};

// Puts the files as they were at their last save when a journal is there,
// and deletes stray set-aside files when none is. Pages of the files that
// the pool holds are forgotten first. A journal for other files than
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

// ---- Saves -------------------------------------------------------------------

// Why a save failed. `code` is the DOS error (0: saved), `system_error` the
// system's error number behind it when known (ENOSPC, EDQUOT, EIO...), `file`
// the file that failed.
struct SaveFailure {
  int code = 0;
  int system_error = 0;
  std::string file;
  // The I/O error report has told it already: writing had halted.
  bool reported = false;
  // The save itself stands (its commit is durable) and the next start finds
  // it; only the files in place could not be brought to it.
  bool saved = false;
  explicit operator bool() const { return code != 0; }
};

// FlushAllPages at a save point that tells a failure instead of reporting
// it: the save has then not been made, the changed pages stay in the pool
// and the next save writes them anew. (A save that writes in place, see
// above, still ends in the I/O error report when it fails.) Inside a step it
// writes and saves nothing, as FlushAllPages.
[[nodiscard]] SaveFailure SaveAllPages();
// SaveAllPages, then the journal emptied: the files alone hold the save, as
// a copy of them needs. A failure of the emptying is one with `saved`.
[[nodiscard]] SaveFailure SaveAndEmptyJournal();
// The end of a run: SaveAndEmptyJournal, then the journal deleted and the
// protection ended. When the save fails nothing else is done (the
// protection stays, to try again, or to StopJournal). When only the emptying
// fails the protection ends and the journal stays, for the next start to
// play (`saved` is set).
[[nodiscard]] SaveFailure CloseJournal();
// Empties the journal from this size on instead of kJournalEmptyBytes (for
// tests); 0 gives kJournalEmptyBytes back.
void SetJournalEmptyBytes(std::int64_t bytes);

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
