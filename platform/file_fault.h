// Fault injection for the file operations, for tests.
//
// A test names a kind of operation, a file name, a count n and a DOS error
// number: the n-th operation of that kind on that name (counted from the
// moment the fault is armed, the first being 1) fails with that number
// instead of running. The name is compared exactly with the name the
// operation uses; an empty name matches every file. A fault fires once,
// unless it is armed as lasting, in which case the n-th and every later
// operation fails.
#pragma once

#include <string>

namespace platform {

enum class FileOp {
  kAssign,    // binding a name to a file variable
  kReset,     // opening an existing file
  kRewrite,   // creating or truncating
  kAppend,    // opening an existing file for writing at its end
  kRead,
  kWrite,
  kSeek,
  kSize,
  kClose,
  kErase,
  kRename,
  kGetAttributes,
  kSetAttributes,
  kFind,      // directory search
};

void InjectFileFault(FileOp op, const std::string& name, int nth, int code,
                     bool lasting = false);
void ClearFileFaults();

// Called by every file operation before it runs: the error number to fail
// with, or 0 to go ahead.
int TakeFileFault(FileOp op, const std::string& name);

}  // namespace platform
