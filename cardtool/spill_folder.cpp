#include "cardtool/spill_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace cardtool {
namespace {

namespace fs = std::filesystem;

constexpr int kAttempts = 10;

fs::path TempFolder() {
  std::error_code error;
  fs::path dir = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : dir;
}

// A folder a killed run left: ours, a folder and no link, and held by no
// running cardtool.
bool IsLeftBehind(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  platform::DirectoryLock probe;
  return probe.Take(path.string(), platform::LockKind::kExclusive) == platform::LockResult::kTaken;
}

void RemoveLeftBehind(const fs::path& temp) {
  std::error_code error;
  for (auto it = fs::directory_iterator(temp, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string bare = it->path().filename().string();
    if (!bare.starts_with(kSpillFolderPrefix) || bare.size() != kSpillFolderPrefix.size() + 6) continue;
    std::error_code ignored;
    if (IsLeftBehind(it->path())) fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

SpillFolder::~SpillFolder() {
  if (dir_.empty()) return;
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
  lock_.Release();
}

bool SpillFolder::Make(std::ostream& err) {
  const fs::path temp = TempFolder();
  RemoveLeftBehind(temp);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string made = (temp / (std::string(kSpillFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(made.data()) == nullptr) {
      err << "cardtool: " << temp.string() << ": no folder for temporary files can be made there ("
          << std::strerror(errno) << ")\n";
      return false;
    }
    // Held until the end, so that no other run takes it for left behind.
    // Another run may have done so between the making and the taking; then
    // it is gone, or that run holds it to remove it, and another is made.
    const platform::LockResult held = lock_.Take(made, platform::LockKind::kShared);
    std::error_code error;
    if (held == platform::LockResult::kTaken ||
        (held == platform::LockResult::kUnsupported && fs::is_directory(made, error))) {
      dir_ = made + "/";
      return true;
    }
  }
  err << "cardtool: " << temp.string() << ": no folder for temporary files can be kept there\n";
  return false;
}

}  // namespace cardtool
