// Copying a file byte for byte, as the import's backup and the backup to
// diskette do it.
//
// The copy reads the source in blocks of 2048 bytes and writes each block to
// the target, which is created or emptied first (an earlier file of that name
// is replaced). It never ends the program: every failure comes back to the
// caller with its kind and, where the operating system gave one, its DOS
// error number, and the caller decides what to show or whether to stop.
//
// Failures:
//   kSameFile          source and target are the same name, or two names of
//                      one existing file (creating the target would empty
//                      the source);
//   kSourceNotOpened   the source cannot be opened for reading;
//   kTargetNotCreated  the target cannot be created;
//   kShortWrite        a block was written short (the disk is full): error
//                      101; the part written stays in the target;
//   kReadError         reading the source failed otherwise;
//   kWriteError        writing or closing the target failed otherwise.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

inline constexpr std::size_t kCopyBlockSize = 2048;

enum class CopyStatus {
  kCopied,
  kSameFile,
  kSourceNotOpened,
  kTargetNotCreated,
  kShortWrite,
  kReadError,
  kWriteError,
};

struct CopyResult {
  CopyStatus status = CopyStatus::kCopied;
  int error = 0;  // the DOS error number; 0 for kCopied and kSameFile

  bool ok() const { return status == CopyStatus::kCopied; }
};

CopyResult CopyFileBytes(const std::string& source, const std::string& target);

}  // namespace platform
