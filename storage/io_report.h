// The I/O error report: the engine's only way of failing.
//
// Every operating-system file operation of the engine is checked at once.
// A failure writes five lines at the cursor (through platform::ReportWriteLine),
// waits for a key that it leaves unread (platform::ReportWaitForKey) and ends
// the program with exit code 0 through platform::EndProgram, so the exit
// handlers run. The report never returns.
//
// The error code is the DOS number of the failed call (platform/dos_error.h).
// A file whose own structure is damaged is reported the same way, under the
// engine routine that found it, with one of the codes from 200 up below; the
// operation word is then READ, since the damage is found by reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

// The operation codes of the report, with their words.
enum class IoOperation : std::uint8_t {
  kAssign = 0,   // "ASSIGN"
  kSeek = 1,     // "SEEK"
  kRead = 2,     // "READ"
  kWrite = 3,    // "WRITE"
  kRewrite = 4,  // "REWRITE"
  kReset = 5,    // "RESET"
  kAppend = 6,   // "APPEND"
  kRename = 7,   // "RENAME"
  kClose = 8,    // "CLOSE"
};

std::string_view OperationWord(IoOperation op);

// The routines the report names, each spelt here once.
inline constexpr std::string_view kOpenUntypedFileRoutine = "OpenUntypedFile";
inline constexpr std::string_view kRewriteUntypedFileRoutine = "RewriteUntypedFile";
inline constexpr std::string_view kCloseFileRoutine = "CloseFile";
inline constexpr std::string_view kRewriteTextFileRoutine = "RewriteTextFile";
inline constexpr std::string_view kOpenTextFileRoutine = "OpenTextFile";
inline constexpr std::string_view kWriteToDiskRoutine = "WriteToDisk";
inline constexpr std::string_view kReadFromDiskRoutine = "ReadFromDisk";

// Codes for damaged files.
inline constexpr int kDamagedParameters = 200;  // a parameter record field that cannot be right
                                                // (kind, sizes, key length or type, page fields)
inline constexpr int kDamagedNode = 201;        // node type or entry count above capacity
inline constexpr int kDamagedLink = 202;        // child, neighbour, root or leaf link out of range
inline constexpr int kDamagedLoop = 203;        // a walk over linked nodes that does not end
inline constexpr int kDamagedDirectory = 204;   // a record's place outside the data area
inline constexpr int kDamagedFreeSpace = 205;   // free-space count or gap that does not fit
inline constexpr int kPageOutOfRange = 206;     // a page number below 0 or past 2^31 - 1
inline constexpr int kRecordTooLong = 207;      // a record longer than the caller's buffer
inline constexpr int kNumberOutOfRange = 208;   // an allocation-bitmap number below 1
inline constexpr int kKeyTooLong = 209;         // key length whose nodes hold fewer than 2 entries
inline constexpr int kDamagedJournal = 210;     // a journal that names other files
inline constexpr int kRecordMissing = 211;      // a record to change that the file does not hold
                                                // (a stale index entry named it)
inline constexpr int kForeignJournal = 212;     // a journal, or a file it would change,
                                                // that is a link or another user's

// The report's last line, written before it waits for the key.
inline constexpr std::string_view kReportKeyLine = "Press any key to continue";

// Told of every failure first, before the report is written: the page
// pool's write guard halts writing by it (write_guard.h). Set by the engine
// when it starts; none before.
using FailureNote = void (*)(const std::string& file, int code);
void SetFailureNote(FailureNote note);

// Writes the report and ends the program. Never returns.
[[noreturn]] void ReportIoError(std::string_view routine, const std::string& file, IoOperation op, int code);

// Reports unless code is 0.
inline void CheckIo(int code, std::string_view routine, const std::string& file, IoOperation op) {
  if (code != 0) ReportIoError(routine, file, op, code);
}

// A damaged file, found by `routine`.
[[noreturn]] inline void ReportDamage(std::string_view routine, const std::string& file, int code) {
  ReportIoError(routine, file, IoOperation::kRead, code);
}

}  // namespace storage
