#include "cardfile/file_names.h"

namespace cardfile {
namespace {

constexpr std::array<std::string_view, kFileCount> kBareNames = {
    "CARD.DAT",    "CARD.BAK",  "NOTEPAD.DAT", "LNAME.NDX",    "FNAME.NDX",    "COMPANY.NDX", "CITY.NDX",
    "ZIPCODE.NDX", "CODE.NDX",  "NOTES1.NDX",  "NOTES2.NDX",   "NOTES3.NDX",   "STATE.NDX",   "PHONE.NDX",
    "ADDR1.NDX",   "ADDR2.NDX", "TAG.NDX",     "CDLSWAP1.$$$", "CDLSWAP2.$$$", "CARDUID.DAT",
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

FileNameTable& ProgramFiles() {
  static FileNameTable table;
  return table;
}

const std::string& FileName(FileId id) { return ProgramFiles().Name(id); }

}  // namespace cardfile
