#include "print/job_output.h"

#include "storage/io_report.h"

namespace print {
namespace {

constexpr std::string_view kRewriteText = "RewriteTextFile";

}  // namespace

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

void JobOutput::CreateFile(const std::string& name) {
  Close();
  storage::CheckIo(file_.Assign(name), kRewriteText, name, storage::IoOperation::kAssign);
  storage::CheckIo(file_.Rewrite(), kRewriteText, name, storage::IoOperation::kRewrite);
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
    error_ = kind_ == Kind::kPort ? port_.Write(held_) : file_.Write(held_.data(), held_.size());
  }
  held_.clear();
}

int JobOutput::IoResult() {
  Send();
  return error_;
}

void JobOutput::Close() {
  if (kind_ == Kind::kNone) return;
  Send();
  const int closed = kind_ == Kind::kPort ? port_.Close() : file_.Close();
  if (error_ == 0) error_ = closed;
  kind_ = Kind::kNone;
}

}  // namespace print
