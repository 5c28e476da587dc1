#include "cardfile/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cardfile {
namespace {

const std::vector<std::string> kBare = {
    "CARD.DAT",    "CARD.BAK",  "NOTEPAD.DAT", "LNAME.NDX",    "FNAME.NDX",    "COMPANY.NDX", "CITY.NDX",
    "ZIPCODE.NDX", "CODE.NDX",  "NOTES1.NDX",  "NOTES2.NDX",   "NOTES3.NDX",   "STATE.NDX",   "PHONE.NDX",
    "ADDR1.NDX",   "ADDR2.NDX", "TAG.NDX",     "CDLSWAP1.$$$", "CDLSWAP2.$$$", "CARDUID.DAT", "CARDSYNC.DAT",
};

std::vector<std::string> Names(const FileNameTable& table) {
  std::vector<std::string> names;
  for (int i = 0; i < kFileCount; ++i) names.push_back(table.Name(static_cast<FileId>(i)));
  return names;
}

std::vector<std::string> Prefixed(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& bare : kBare) names.push_back(dir + bare);
  return names;
}

TEST(FileNameTable, StartsWithTheBareNamesInOrder) {
  FileNameTable table;
  EXPECT_EQ(Names(table), kBare);
  EXPECT_EQ(table.ProgramDir(), "");
}

TEST(FileNameTable, ProgramDirGoesInFrontOfEveryEntry) {
  FileNameTable table;
  table.SetProgramDir("/opt/cardello/");
  EXPECT_EQ(table.ProgramDir(), "/opt/cardello/");
  EXPECT_EQ(Names(table), Prefixed("/opt/cardello/"));
  // Set again (and without the slash): no doubled directory.
  table.SetProgramDir("/srv/cards");
  EXPECT_EQ(Names(table), Prefixed("/srv/cards/"));
}

TEST(FileNameTable, LongDirectoryIsNeverCut) {
  const std::string dir = "/" + std::string(150, 'd') + "/" + std::string(150, 'e') + "/";
  FileNameTable table;
  table.SetProgramDir(dir);
  EXPECT_EQ(Names(table), Prefixed(dir));
}

TEST(FileNameTable, ProgramWideTableServesFileName) {
  ProgramFiles().SetProgramDir("/x/");
  EXPECT_EQ(FileName(FileId::TagNdx), "/x/TAG.NDX");
  ProgramFiles() = FileNameTable{};
  EXPECT_EQ(FileName(FileId::TagNdx), "TAG.NDX");
}

}  // namespace
}  // namespace cardfile
