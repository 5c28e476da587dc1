// What the card-file commands share: checking the directory argument and
// running a command on the card file in it.
//
// One writer per card file: a command that changes the card file (import,
// reindex) holds the directory's lock alone, one that only reads it (verify,
// list, export, dump) shares it with other readers (platform/file_lock.h).
// A card file in use by another program is not touched: the command says so
// and ends with exit code 1. Before anything is read, what a crash left is
// put back (the card file as at its last save, cardfile::RecoverCardFile);
// a reader takes the lock alone for that moment and then shares it.
//
// Nothing is written in a folder that another user owns or may write in
// (unless it is sticky and the user's: platform/file_trust.h): a writer
// refuses it, naming the folder, and so does any command that finds a crash
// to put back there. A writer also refuses, before it changes anything, a
// card file it may not write (a read-only mount, another user's files). A journal that is a link or not the
// user's, or would put back a file that is, is never played back; neither is one of a card file that cannot
// be written (a read-only mount): each is a one-line message and exit code 1. A reader writes nothing, so it
// may read another user's card file or one on a read-only mount: it opens the card file's files for reading
// only.
//
// A command runs with the file-name table pointing at the directory (every
// name is the directory and a bare name), at most 10 open files, the page
// pool sized as the program sizes it, record-list spill files in a folder
// of the run's own (spill_folder.h: never beside the card file, never loose
// in the shared temporary folder), and the I/O error report written to the
// error stream without its key line (nothing waits for a key). A file
// failure ends the command with exit code 1 after the report's lines; the
// program proper ends with 0 there, but a script must see that it failed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "cardfile/file_names.h"
#include "platform/file_lock.h"

namespace cardtool {

inline constexpr int kBadArgument = 2;

// True when `dir` names a directory; otherwise writes the one-line message.
bool CheckCardDir(const std::string& dir, std::ostream& err);

// True when DIR holds the file; otherwise writes the one-line message.
bool CheckCardFilePresent(const std::string& dir, cardfile::FileId file, std::ostream& err);

// True when `name` reaches, or would make, one of the files of the card file
// set in `dir` (cardfile::NamesCardFileSetFile): no command writes such a
// file or imports from it.
bool IsCardFilePart(const std::string& dir, const std::string& name);

enum class CardAccess { kRead, kWrite };

// The directory a file named on the command line lies in ("" for the
// current one): the card file whose lock a command on that file takes.
std::string DirectoryOfFile(const std::string& name);

// Takes the lock of the card file in `dir` into `lock` and puts back what a
// crash left. False after the one-line message (in use) or the report lines
// of a failed recovery.
bool LockCardFile(const std::string& dir, CardAccess access, platform::DirectoryLock& lock,
                  std::ostream& err);

// Runs `work` on the card file in `dir` as described above, holding its
// lock; then writes every changed page, clears the card store's lists and
// closes every file. The result is work's exit code, or 1 when the card file
// is in use or after an I/O error report (a writer's unsaved changes are then
// rolled back at once, or at the next start should that fail too).
int RunOnCardFile(const std::string& dir, CardAccess access, std::ostream& err,
                  const std::function<int()>& work);

// True when `out` is standard output and that is a terminal, or a stream
// marked as one (for tests).
bool IsTerminal(std::ostream& out);
void MarkAsTerminal(std::ostream& out);

// Card text for a terminal, as the browser shows it: every byte as its code
// page 437 character in UTF-8, so no byte of a card (control bytes, 127 and
// the 8-bit controls 80h to 9Fh among them) reaches the terminal as a
// control sequence.
std::string TerminalText(std::string_view bytes);

// The text with every control byte (below 32, and 127) shown as "?", so a
// card cannot break a line of columns; other bytes pass unchanged.
std::string PrintableText(std::string text);

}  // namespace cardtool
