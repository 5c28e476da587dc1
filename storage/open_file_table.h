// The table of open files.
//
// Every file the engine touches is reached by its name; callers never keep a
// file open themselves. The table opens a file on first use and keeps it open
// until it is closed, all files are closed, or room is needed: when as many
// files are open as the limit allows (1 at start-up; the browser sets 10),
// opening another closes the least recently used one, page file or text file.
// Names are compared exactly (letter case counts) and may be of any length.
//
// Page files are the program's own (the card file's, record lists' spill
// files): they are opened guarded (platform/dos_file.h), never through a
// link, and made for their owner only. Text files are the user's and are
// opened as named.
//
// Every step is checked at once and a failure ends the program through the
// I/O error report, under the routine's own name ("OpenUntypedFile",
// "RewriteUntypedFile", "CloseFile", "RewriteTextFile", "OpenTextFile") and
// the word of the step that failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "storage/text_file.h"

namespace storage {

// A page file's handle as the table gives it out: valid until the next call
// into the table. `record_size` is the size the file was first opened with.
struct UntypedHandle {
  platform::DosFile& file;
  std::uint16_t record_size;
};

// Makes sure the existing file is open (reading and writing) and renews its
// stamp. A file already in the table keeps the record size it was opened with.
UntypedHandle OpenUntypedFile(const std::string& name, std::uint16_t record_size = 512);
// Creates the file empty (or truncates it); a file of that name that is open
// is closed first.
UntypedHandle RewriteUntypedFile(const std::string& name, std::uint16_t record_size = 512);
// Closes the file if it is in the table (a text file's pending output is
// written first); does nothing otherwise.
void CloseFile(const std::string& name);
// Closes the file if it is in the table without checking the close, and
// without writing a text file's pending output: for a file about to be
// deleted.
void CloseFileUnchecked(const std::string& name) noexcept;
// Creates the file empty for writing and points the handle at it.
void RewriteTextFile(const std::string& name, TextFile& handle);
// Opens the existing file for reading and points the handle at it. A name
// already in the table only has its stamp renewed; the handle is left alone.
void OpenTextFile(const std::string& name, TextFile& handle);
// Closes every file, the most recently opened first. Does not write the page
// pool's changed pages; callers flush first.
void CloseAllFiles();
// Sets the limit (0 is ignored), closing the least recently used files until
// no more are open than it allows.
void SetMaxOpenFiles(std::uint8_t count);

// From now on the table opens these page files for reading only (a reader
// of a card file that may not, or need not, write it); replaces the
// earlier set. Creating one of them is refused (access denied, 5). The
// engine's reset empties the set.
void SetReadOnlyFiles(std::vector<std::string> names);

// For tests and tools.
int OpenFileCount();
bool IsFileOpen(const std::string& name);

// Opens a text file again after the table closed it to make room (used by
// TextFile).
void ReopenTextFile(const std::shared_ptr<TextFileState>& state);

}  // namespace storage
