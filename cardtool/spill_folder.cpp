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

// Removes a folder a killed run left: ours, a folder and no link, and held
// by no running cardtool. The removal happens under the folder's lock, so
// that a run that has just made it and not yet taken its lock finds it gone
// or held, and makes another.
void RemoveIfLeftBehind(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return;
  platform::DirectoryLock probe;
  if (probe.Take(path.string(), platform::LockKind::kExclusive) != platform::LockResult::kTaken) return;
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

void RemoveLeftSpillFolders() {
  const fs::path temp = TempFolder();
  std::error_code error;
  for (auto it = fs::directory_iterator(temp, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string bare = it->path().filename().string();
    if (!bare.starts_with(kSpillFolderPrefix) || bare.size() != kSpillFolderPrefix.size() + 6) continue;
    RemoveIfLeftBehind(it->path());
  }
}

SpillFolder::~SpillFolder() {
  if (dir_.empty()) return;
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
  lock_.Release();
}

bool SpillFolder::Make(std::ostream& err) {
  const fs::path temp = TempFolder();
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
