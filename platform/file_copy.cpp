#include "platform/file_copy.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace platform {
namespace {

// Two different names can still reach one file ("CARD.DAT" and "./CARD.DAT"),
// and creating the target would then empty the source.
bool SameFile(const std::string& source, const std::string& target) {
  if (source == target) return true;
  std::error_code ignored;
  return std::filesystem::equivalent(source, target, ignored);
}

std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

CopyResult WriteFailure(int error) {
  return {error == kDosShortWrite ? CopyStatus::kShortWrite : CopyStatus::kWriteError, error};
}

// Copies source into `written` (the name made) and syncs it; the folder is
// not synced yet. `mode_of`: a file whose permissions the copy takes, if
// it exists.
CopyResult CopyAndSync(const std::string& source, const std::string& written, const std::string& mode_of) {
  DosFile from;
  int error = from.Assign(source, FileGuard::kOwn);
  if (error == 0) error = from.Reset(OpenMode::kRead);
  if (error != 0) return {CopyStatus::kSourceNotOpened, error};

  DosFile to;
  error = to.Assign(written, FileGuard::kOwn);
  if (error == 0) error = to.Rewrite();
  if (error != 0) return {CopyStatus::kTargetNotCreated, error};
  struct stat earlier {};
  if (!mode_of.empty() && ::lstat(mode_of.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
    // Not every file system keeps permissions (a FAT stick); the copy is
    // still good without them.
    (void)to.ChangeMode(earlier.st_mode);
  }

  std::array<unsigned char, kCopyBlockSize> block;
  for (;;) {
    std::size_t got = 0;
    error = from.Read(block.data(), block.size(), &got);
    if (error != 0) return {CopyStatus::kReadError, error};
    if (got == 0) break;
    error = to.Write(block.data(), got);
    if (error != 0) return WriteFailure(error);
  }
  error = to.Sync();
  if (error == 0) error = to.Close();
  if (error != 0) return WriteFailure(error);
  from.Close();  // a file read to its end has nothing left to lose
  return {};
}

}  // namespace

CopyResult CopyFileBytes(const std::string& source, const std::string& target) {
  if (SameFile(source, target)) return {CopyStatus::kSameFile, 0};
  CopyResult result = CopyAndSync(source, target, {});
  if (!result.ok()) return result;
  if (int error = SyncDirectory(FolderOf(target))) return WriteFailure(error);
  return result;
}

CopyResult ReplaceByCopy(const std::string& source, const std::string& target) {
  if (SameFile(source, target)) return {CopyStatus::kSameFile, 0};
  const std::string copy = target + std::string(kReplaceSuffix);
  CopyResult result = CopyAndSync(source, copy, target);
  if (result.ok()) {
    if (int error = ReplaceFile(copy, target)) result = {CopyStatus::kTargetNotCreated, error};
  }
  if (!result.ok()) {
    if (result.status != CopyStatus::kSourceNotOpened) (void)EraseFile(copy);
    return result;
  }
  if (int error = SyncDirectory(FolderOf(target))) return WriteFailure(error);
  return result;
}

}  // namespace platform
