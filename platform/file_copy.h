// Copying a file byte for byte, as the import's backup and the backup to
// diskette do it.
//
// The copy reads the source in blocks of 2048 bytes and writes each block to
// the target. Both are the program's own files, reached guarded
// (dos_file.h): never through a link, and a target that is made new is the
// user's alone. A copy counts as done only once it is durable: the target's
// bytes are synced, and then its folder, so that its name is too. It never
// ends the program: every failure comes back to the caller with its kind
// and, where the operating system gave one, its DOS error number, and the
// caller decides what to show or whether to stop.
//
// CopyFileBytes writes the target in place, created or emptied first (an
// earlier file of that name is replaced at once). ReplaceByCopy writes the
// copy under a name of its own beside the target (the target's name and
// kReplaceSuffix), syncs it, renames it over the target and syncs the
// folder: until that rename an earlier target stays whole, and after a
// failure at any step it is what the folder holds (the new copy is
// removed). The target keeps an earlier file's permissions.
//
// Failures:
//   kSameFile          source and target are the same name, or two names of
//                      one existing file (creating the target would empty
//                      the source);
//   kSourceNotOpened   the source cannot be opened for reading;
//   kTargetNotCreated  the target (or the copy beside it) cannot be created,
//                      or the copy cannot be renamed over the target;
//   kShortWrite        a block, or the sync, found the disk full: error 101;
//                      in place, the part written stays in the target;
//   kReadError         reading the source failed otherwise;
//   kWriteError        writing, syncing or closing the target, or syncing
//                      its folder, failed otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kCopyBlockSize = 2048;
inline constexpr std::string_view kReplaceSuffix = ".tmp";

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
CopyResult ReplaceByCopy(const std::string& source, const std::string& target);

}  // namespace platform
