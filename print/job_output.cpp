#include "print/job_output.h"

namespace print {

void JobOutput::Reset() {
  Close();
  error_ = 0;
}

void JobOutput::OpenPort(int port) {
  // A reopening keeps the failure of the opening before, for the next test.
  Close();
  const int opened = port_.Open(port);
  if (error_ == 0) error_ = opened;
  kind_ = Kind::kPort;
}

void JobOutput::UseFile(const std::string& typed_name) {
  typed_name_ = typed_name;
  kind_ = Kind::kFile;
}

void JobOutput::Write(std::string_view text) {
  if (kind_ != Kind::kNone && error_ == 0) held_.append(text);
}

void JobOutput::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void JobOutput::Send() {
  if (!held_.empty() && error_ == 0) {
    if (kind_ == Kind::kPort) {
      error_ = port_.Write(held_);
    } else {
      file_.Write(held_);
      error_ = file_.Flush();
    }
  }
  held_.clear();
}

int JobOutput::IoResult() {
  Send();
  return error_;
}

int JobOutput::Close() {
  if (kind_ == Kind::kNone) return error_;
  Send();
  const int closed = kind_ == Kind::kPort ? port_.Close() : file_.Close();
  if (error_ == 0) error_ = closed;
  kind_ = Kind::kNone;
  return error_;
}

void JobOutput::ReportFileFailure() {
  kind_ = Kind::kNone;
  held_.clear();
  screen::ReportFailedOutput(typed_name_, file_);
}

}  // namespace print
