// Where a print job writes: a printer port or a text file. (The screen is
// drawn on, never written to.)
//
// Output is held until the job tests its I/O result, after the forms of
// each card: then it is sent, and the result is 0 or the DOS error of the
// first write (or closing) that failed. After a failure nothing more is
// sent until Reset.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "platform/printer_port.h"

namespace print {

class JobOutput {
 public:
  // Closed, with no failure recorded: the state at the start of a job.
  void Reset();
  // Opens port 1..3 (platform/printer_port.h: the job starts with the first
  // byte sent). An output still open is closed first.
  void OpenPort(int port);
  // Creates the file empty, or empties it. A name that cannot be created
  // ends in the I/O error report, under "RewriteTextFile".
  void CreateFile(const std::string& name);

  void Write(std::string_view text);
  // The text and CR LF.
  void WriteLine(std::string_view text = {});

  int IoResult();
  // Sends what is held and closes; no effect when nothing is open.
  void Close();
  bool IsOpen() const { return kind_ != Kind::kNone; }

 private:
  enum class Kind { kNone, kPort, kFile };
  void Send();

  Kind kind_ = Kind::kNone;
  platform::PrinterPort port_;
  platform::DosFile file_;
  std::string held_;
  int error_ = 0;
};

}  // namespace print
