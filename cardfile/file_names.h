// The file-name table: the full name of every file the program uses.
//
// Each entry starts as a bare name ("CARD.DAT"); SetProgramDir makes every
// entry the program directory followed by its bare name, so the data always
// lives beside the program whatever the current directory is. Every file
// operation of the program uses these full names, because the storage engine
// tells files apart by their exact name.
//
// Names are never cut: a directory of any length gives full names of any
// length (a cut name would point into another directory).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cardfile {

// The entries, in the table's order.
enum class FileId : int {
  CardDat,
  CardBak,
  NotepadDat,
  LnameNdx,
  FnameNdx,
  CompanyNdx,
  CityNdx,
  ZipcodeNdx,
  CodeNdx,
  Notes1Ndx,
  Notes2Ndx,
  Notes3Ndx,
  StateNdx,
  PhoneNdx,
  Addr1Ndx,
  Addr2Ndx,
  TagNdx,
  Swap1,
  Swap2,
  CardUid,   // the cards' UIDs (card_uids.h): a file of our own, not one of the sixteen
  CardSync,  // what the last sync with an address book left (sync/card_file_cards.h): ours too
};
inline constexpr int kFileCount = 21;

// The bare name of an entry, e.g. "LNAME.NDX".
std::string_view BareFileName(FileId id);

class FileNameTable {
 public:
  // Every entry holds its bare name; the program directory is empty.
  FileNameTable();

  // ProgramDir := dir (a "/" is added when dir is not empty and lacks one);
  // every entry := ProgramDir + its bare name. May be called again.
  void SetProgramDir(std::string_view dir);

  const std::string& ProgramDir() const { return program_dir_; }
  const std::string& Name(FileId id) const { return names_[static_cast<int>(id)]; }

 private:
  std::string program_dir_;
  std::array<std::string, kFileCount> names_;
};

// True when a bare name is one of the card file set's: the entries of the
// table, the journal CARD.JNL and the versions it sets aside (CARD.J00 to
// CARD.J99), and the record lists' spill files (xxx?????.LRF).
bool IsCardFileSetName(std::string_view bare);

// True when `name` (relative to the current directory) reaches or would
// make a file of the card file set in `dir`: links are followed, a file that
// does not exist yet counts by the name it would have, and an existing file
// by every name it has. Writing such a file (an export over CARD.JNL, an
// import that first copies CARD.DAT over its own input, CARD.BAK) would
// destroy the card file or the file itself.
bool NamesCardFileSetFile(const std::string& dir, const std::string& name);

// The program-wide table, filled at start-up.
FileNameTable& ProgramFiles();

// Shorthand for ProgramFiles().Name(id).
const std::string& FileName(FileId id);

}  // namespace cardfile
