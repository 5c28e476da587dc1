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

#include "platform/printer_port.h"
#include "screen/output_file.h"

namespace print {

class JobOutput {
 public:
  // Closed, with no failure recorded: the state at the start of a job.
  void Reset();
  // Opens port 1..3 (platform/printer_port.h: the job starts with the first
  // byte sent). An output still open is closed first.
  void OpenPort(int port);
  // The file of the file destination, for screen::OpenOutputFile to make;
  // then UseFile(typed) sends the output there. The typed name is the one
  // a failure names.
  screen::OutputFile& File() { return file_; }
  void UseFile(const std::string& typed_name);

  void Write(std::string_view text);
  // The text and CR LF.
  void WriteLine(std::string_view text = {});

  int IoResult();
  // Sends what is held and closes; no effect when nothing is open. The
  // result as IoResult gives it.
  int Close();
  bool IsOpen() const { return kind_ != Kind::kNone; }
  bool IsFile() const { return kind_ == Kind::kFile; }

  // Why the port failed, in a few words (platform::PrinterPort::reason).
  const std::string& PortFailure() const { return port_.reason(); }
  // After a failure of the file: the file removed and the failure shown.
  void ReportFileFailure();

 private:
  enum class Kind { kNone, kPort, kFile };
  void Send();

  Kind kind_ = Kind::kNone;
  platform::PrinterPort port_;
  screen::OutputFile file_;
  std::string typed_name_;
  std::string held_;
  int error_ = 0;
};

}  // namespace print
