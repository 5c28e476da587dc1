#include "cardfile/file_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "cardfile/card_store.h"
#include "platform/file_trust.h"
#include "storage/record_list.h"

namespace cardfile {
namespace {

constexpr std::array<std::string_view, kFileCount> kBareNames = {
    "CARD.DAT",    "CARD.BAK",  "NOTEPAD.DAT", "LNAME.NDX",    "FNAME.NDX",    "COMPANY.NDX", "CITY.NDX",
    "ZIPCODE.NDX", "CODE.NDX",  "NOTES1.NDX",  "NOTES2.NDX",   "NOTES3.NDX",   "STATE.NDX",   "PHONE.NDX",
    "ADDR1.NDX",   "ADDR2.NDX", "TAG.NDX",     "CDLSWAP1.$$$", "CDLSWAP2.$$$", "CARDUID.DAT", "CARDSYNC.DAT",
};

}  // namespace

std::string_view BareFileName(FileId id) { return kBareNames[static_cast<int>(id)]; }

FileNameTable::FileNameTable() { SetProgramDir(""); }

void FileNameTable::SetProgramDir(std::string_view dir) {
  program_dir_.assign(dir);
  if (!program_dir_.empty() && program_dir_.back() != '/') program_dir_ += '/';
  for (int i = 0; i < kFileCount; ++i) {
    names_[i] = program_dir_;
    names_[i] += kBareNames[i];
  }
}

bool IsCardFileSetName(std::string_view bare) {
  if (std::find(kBareNames.begin(), kBareNames.end(), bare) != kBareNames.end()) return true;
  if (bare == kJournalBareName || storage::IsSpillFileName(bare)) return true;
  // The journal's companions: its name with ".J" and two digits.
  const std::string_view stem = kJournalBareName.substr(0, kJournalBareName.rfind('.'));
  return bare.size() == stem.size() + 4 && bare.starts_with(stem) && bare.substr(stem.size(), 2) == ".J" &&
         std::isdigit(static_cast<unsigned char>(bare[stem.size() + 2])) &&
         std::isdigit(static_cast<unsigned char>(bare[stem.size() + 3]));
}

bool NamesCardFileSetFile(const std::string& dir, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string resolved = platform::ResolvedFileName(name);
  const std::string folder = platform::ResolvedFileName(dir.empty() ? std::string(".") : dir + "/");
  if (!resolved.empty() && !folder.empty()) {
    const fs::path path(resolved);
    if (path.parent_path() == fs::path(folder) && IsCardFileSetName(path.filename().string())) return true;
  }
  // Another name of an existing file of the set (a hard link).
  struct stat file {};
  if (::stat(name.c_str(), &file) != 0) return false;
  std::error_code error;
  for (auto it = fs::directory_iterator(dir.empty() ? fs::path(".") : fs::path(dir), error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    struct stat part {};
    if (IsCardFileSetName(it->path().filename().string()) && ::stat(it->path().c_str(), &part) == 0 &&
        part.st_dev == file.st_dev && part.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

FileNameTable& ProgramFiles() {
  static FileNameTable table;
  return table;
}

const std::string& FileName(FileId id) { return ProgramFiles().Name(id); }

}  // namespace cardfile
