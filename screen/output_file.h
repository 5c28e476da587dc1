// What every command that writes a text file of the user's choosing asks
// before it creates the file (the print jobs' file destination, the export),
// and how it writes it.
//
// The name is taken as typed: letter case kept, relative to the current
// directory or absolute, "~/" for the home folder, A: and B: for the drive
// folders (platform/drives.h). Before the file is made the user sees where
// the output goes, a name that is one of the card file's own files is
// refused, and an existing file is only replaced after Yes to the overwrite
// question.
//
// Such a file is the user's, not the card file's: when it cannot be made or
// written, a window says which file and why in plain words (no folder, no
// permission, disk full, too large, a drive folder not set up), and the
// command asks for another name or ends; the program goes on. A file that
// was only partly written is removed, and the window says so. (The card
// file's own files still end in the I/O error report.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "screen/message_window.h"

namespace screen {

// Room for a real path in the file-name entries.
inline constexpr int kTypedFileNameLength = 255;

// The file-name entry in a window of the dialog colours over `area`:
// `prompt` at (col,row) and a field `width` columns wide with room for
// kTypedFileNameLength characters (the text scrolls inside it), editing
// `name` as typed (no capitals). The name comes back without blanks around
// it; false after Esc or the right mouse button, `name` as it was.
bool EnterFileName(const WindowArea& area, int col, int row, std::string_view prompt, int width,
                   std::string& name);

// The drive message for an output name as typed: "Place Disk in A drive."
// for a name with a drive letter, "Sending to " + the name for one with a
// directory, "Sending to current directory" otherwise.
std::string DestinationNotice(std::string_view typed_name);

// The drive message on row 11 (a name too long for the window by its end,
// after "Sending to ...") and "Press "ESC" to Abort or any other key to
// continue" on row 13 of a notice (15,9)-(65,15); waits for a key. False
// when it was Esc or the right mouse button.
bool ConfirmDestination(std::string_view typed_name);

// True when `name` reaches or would make one of the card file's own files
// (CARD.DAT typed in the program's directory, say, or the journal CARD.JNL
// while there is none: cardfile::NamesCardFileSetFile): writing it would
// destroy cards.
bool IsCardFileFile(const std::string& name);

// The refusal of such a name: the error beep and a timed message.
void RefuseCardFileName();

// "File already Exists" and "Overwrite it ? " with "(Y)es (N)o", No lit, in
// a dialog (25,9)-(55,15) after two warning beeps. True for Yes only.
bool AskOverwrite();

// A file being written: made empty by Create, written in pieces (held in
// memory up to a block at a time), closed. The first failure is kept with
// what caused it; after it nothing more is written. The file is not in the
// engine's table of open files, so a failure is reported by the caller.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file empty (or empties it); 0 or the DOS error.
  int Create(const std::string& host_name);
  void Write(std::string_view bytes);
  // Writes what is held; the first failure so far (0 for none).
  int Flush();
  // Flushes and closes; the first failure (0 for none). No effect when
  // nothing is open.
  int Close();
  // Closes the file and deletes it; true when it is gone.
  bool Remove();

  bool IsOpen() const { return file_.IsOpen(); }
  int error() const { return error_; }
  // The failure was a write past the size limit of the session (ulimit -f).
  bool too_large() const { return too_large_; }
  const std::string& name() const { return name_; }

 private:
  void Send();

  platform::DosFile file_;
  std::string name_;
  std::string held_;
  int error_ = 0;
  bool too_large_ = false;
};

// What went wrong with an output file, in plain words: the reason for a DOS
// error of making or writing `host_name`.
std::string OutputFailureReason(int error, const std::string& host_name, bool too_large);
// The reason for a name on a drive whose folder is not set up.
std::string NoDriveFolderReason(char drive);

enum class OutputStep { kMake, kWrite };

// The window of a failed output file in the alert colours, after the error
// beep: what failed (making or writing), the name as typed, the reason, and
// whether the part written was removed; waits for a key.
void ShowOutputFailure(OutputStep step, std::string_view typed_name, std::string_view reason,
                       bool removed = false);

// Opens the output for `typed` (the name as entered): the destination
// notice, then the checks, then the file made. A name that cannot be used
// (a drive without a folder, one of the card file's own files, a file that
// cannot be made) is said, and `ask_again` lets the user edit `typed` and
// try once more (false when the user gave up). False when the output is not
// to be made: Esc at the notice or at the entry, or No to the overwrite
// question. `existed` tells whether a file of that name was there before.
bool OpenOutputFile(std::string& typed, const std::function<bool(std::string& typed)>& ask_again,
                    OutputFile& file, bool* existed = nullptr);

// After a write or the closing of `file` failed: the file removed and the
// failure shown.
void ReportFailedOutput(std::string_view typed_name, OutputFile& file);

}  // namespace screen
