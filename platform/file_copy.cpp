#include "platform/file_copy.h"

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

}  // namespace

CopyResult CopyFileBytes(const std::string& source, const std::string& target) {
  if (SameFile(source, target)) return {CopyStatus::kSameFile, 0};

  DosFile from;
  int error = from.Assign(source);
  if (error == 0) error = from.Reset(OpenMode::kRead);
  if (error != 0) return {CopyStatus::kSourceNotOpened, error};

  DosFile to;
  error = to.Assign(target);
  if (error == 0) error = to.Rewrite();
  if (error != 0) return {CopyStatus::kTargetNotCreated, error};

  std::array<unsigned char, kCopyBlockSize> block;
  for (;;) {
    std::size_t got = 0;
    error = from.Read(block.data(), block.size(), &got);
    if (error != 0) return {CopyStatus::kReadError, error};
    if (got == 0) break;
    error = to.Write(block.data(), got);
    if (error == kDosShortWrite) return {CopyStatus::kShortWrite, error};
    if (error != 0) return {CopyStatus::kWriteError, error};
  }
  error = to.Close();
  if (error == kDosShortWrite) return {CopyStatus::kShortWrite, error};
  if (error != 0) return {CopyStatus::kWriteError, error};
  from.Close();  // a file read to its end has nothing left to lose
  return {};
}

}  // namespace platform
