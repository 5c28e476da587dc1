#include "storage/io_report.h"

#include <array>

#include "platform/exit_chain.h"
#include "platform/report_output.h"

namespace storage {
namespace {

FailureNote g_failure_note = nullptr;

}  // namespace

void SetFailureNote(FailureNote note) { g_failure_note = note; }

std::string_view OperationWord(IoOperation op) {
  static constexpr std::array<std::string_view, 9> kWords = {"ASSIGN", "SEEK",   "READ",   "WRITE", "REWRITE",
                                                             "RESET",  "APPEND", "RENAME", "CLOSE"};
  auto index = static_cast<std::size_t>(op);
  return index < kWords.size() ? kWords[index] : std::string_view("UNKNOWN");
}

void ReportIoError(std::string_view routine, const std::string& file, IoOperation op, int code) {
  if (g_failure_note) g_failure_note(file, code);  // the write guard: nothing half done is saved
  platform::ReportWriteLine("Catestrophic I/O error --->> " + std::to_string(code));
  platform::ReportWriteLine("Operation being performed was a " + std::string(OperationWord(op)) +
                            " operation");
  platform::ReportWriteLine("Error Occurred when attempting to access " + file);
  platform::ReportWriteLine("Error Occurred in the " + std::string(routine) + " routine");
  platform::ReportWriteLine(kReportKeyLine);
  platform::ReportWaitForKey();
  platform::EndProgram(0);
}

}  // namespace storage
