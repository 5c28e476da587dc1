#include "storage/file_helpers.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_search.h"
#include "platform/file_trust.h"
#include "storage/engine.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/journal_hooks.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

constexpr std::string_view kTempNameRoutine = "MakeTempFileName";
// Names drawn at random before every name is tried in turn.
constexpr int kTempNameDraws = 1000;
constexpr int kTempNumbers = 65534;

}  // namespace

bool FileExists(const std::string& name) { return platform::AnyFileMatches(name); }

void CreatePageFile(const std::string& name) {
  // A file made anew in place of one (an index rebuilt) keeps the
  // permissions the user gave the old one.
  struct stat old {};
  const bool replaces = ::lstat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  DeleteStorageFile(name);
  UntypedHandle handle = RewriteUntypedFile(name, 512);
  if (replaces) (void)handle.file.ChangeMode(old.st_mode);  // not every file system keeps modes
}

void DeleteStorageFile(const std::string& name) {
  RaiseFileGeneration(name);
  if (!FileExists(name)) return;
  DropFilePages(name);
  CloseFile(name);
  if (JournalTakesDeletion(name)) return;  // the journal: the saved version went aside
  platform::EraseFile(name);               // not checked: a file that cannot go stays
}

void DiscardStorageFile(const std::string& name) noexcept {
  if (EngineExists()) {
    RaiseFileGeneration(name);
    DropFilePages(name);
    CloseFileUnchecked(name);
  }
  platform::EraseFile(name);  // not checked, as above
}

std::string TempFileName(const std::string& directory, int number, const std::string& extension) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%5d", number);
  return directory + "xxx" + digits + extension;
}

std::string MakeTempFileName(const std::string& directory, const std::string& extension) {
  return MakeTempFileNameWithin(directory, extension, kTempNumbers);
}

std::string MakeTempFileNameWithin(const std::string& directory, const std::string& extension, int count) {
  auto draw = [count] { return (RandomNumber() - 1) % count + 1; };
  for (int k = 0; k < kTempNameDraws; ++k) {
    std::string name = TempFileName(directory, draw(), extension);
    if (!FileExists(name)) return name;
  }
  // Nearly every name is taken: each one once, from a drawn start, so that
  // the search ends.
  const int start = draw();
  for (int k = 0; k < count; ++k) {
    std::string name = TempFileName(directory, (start - 1 + k) % count + 1, extension);
    if (!FileExists(name)) return name;
  }
  ReportIoError(kTempNameRoutine, directory + "xxx?????" + extension, IoOperation::kRewrite,
                platform::kDosAccessDenied);
}

// "xxx" + a number from 1 to 65534 right-aligned in five characters + the
// extension.
bool IsTempFileName(std::string_view name, std::string_view extension) {
  constexpr std::size_t kDigits = 5;
  if (name.size() != 3 + kDigits + extension.size() || !name.starts_with("xxx") ||
      !name.ends_with(extension)) {
    return false;
  }
  std::string_view field = name.substr(3, kDigits);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field.empty() || field.front() == '0') return false;
  int number = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number <= kTempNumbers;
}

void RemoveTempFiles(const std::string& directory, const std::string& extension) {
  std::error_code error;
  const std::filesystem::path dir =
      directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory);
  for (auto it = std::filesystem::directory_iterator(dir, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string bare = it->path().filename().string();
    if (!IsTempFileName(bare, extension)) continue;
    const std::string name = directory + bare;
    if (platform::IsOwnRegularFile(name))
      (void)platform::EraseFile(name);  // not checked: a file that stays harms nothing
  }
}

}  // namespace storage
