// Text files of the program: print output, export and import files.
//
// A TextFile is the caller's handle. RewriteTextFile and OpenTextFile (in
// open_file_table.h) enter the file in the engine's table of open files and
// point the handle at it; the handle and the table share one state, buffer
// included, so CloseFile writes out everything written through the handle.
// Lines written end in CR LF; lines read end at CR LF, at LF or at CR alone.
//
// When the table closes a text file to make room for another file, the
// handle keeps its place: the next read or write through it opens the file
// again through the table (for writing at its end, for reading where it
// stopped). After an explicit CloseFile the handle is closed for good;
// writes through it are dropped and reads find the end.
//
// A failure of the operating system while writing or reading through the
// handle ends the program through the I/O error report, under the routine
// that gave out the handle ("RewriteTextFile" or "OpenTextFile").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

namespace storage {

// What the handle and the table share.
struct TextFileState {
  std::string name;
  bool writing = false;
  bool open = false;  // has a file in the table now
  bool closed_for_good = false;
  platform::DosFile file;
  std::string buffer;          // output not yet written, or input not yet taken
  std::size_t taken = 0;       // input: bytes of buffer already handed out
  std::int64_t next_read = 0;  // input: file position after the buffer
  bool input_ended = false;
};

class TextFile {
 public:
  TextFile() = default;

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string* line);
  bool AtEnd();

  bool IsOpen() const { return state_ && !state_->closed_for_good; }
  const std::string& name() const;

  // For the table only.
  std::shared_ptr<TextFileState>& state() { return state_; }

 private:
  bool FillInput();

  std::shared_ptr<TextFileState> state_;
};

// Writes out the output the state still holds; returns 0 or the DOS error.
int FlushTextOutput(TextFileState& state);

}  // namespace storage
