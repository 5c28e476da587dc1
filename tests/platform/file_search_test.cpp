#include "platform/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "support/temp_dir.h"

namespace {

class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"CARD.DAT", "LNAME.NDX", "FNAME.NDX", "README", ".hidden"}) {
      std::ofstream(dir_.file(name)) << "x";
    }
    ::mkdir(dir_.file("SUB").c_str(), 0755);
  }
  std::vector<std::string> Names(const std::string& pattern, unsigned attributes) {
    std::vector<platform::FoundFile> found;
    platform::FindFiles(dir_.file(pattern), attributes, &found);
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.name);
    return names;
  }
  testsupport::TempDir dir_;
};

TEST_F(FileSearch, WildcardsMatchAndSpecialEntriesNeedTheirAttribute) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    unsigned attributes;
    V names;
  };
  const Case cases[] = {
      {"*.NDX", 0, V{"FNAME.NDX", "LNAME.NDX"}},
      {"?NAME.NDX", 0, V{"FNAME.NDX", "LNAME.NDX"}},
      {"*.*", 0, V{"CARD.DAT", "FNAME.NDX", "LNAME.NDX", "README"}},
      {"*", platform::kAttrAnyEntry, V{".hidden", "CARD.DAT", "FNAME.NDX", "LNAME.NDX", "README", "SUB"}},
      {"*", platform::kAttrDirectory, V{"CARD.DAT", "FNAME.NDX", "LNAME.NDX", "README", "SUB"}},
      {"card.dat", 0, V{}},  // letter case counts
      {"SUB", 0, V{}},
      {"SUB", platform::kAttrDirectory, V{"SUB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.pattern, c.attributes), c.names) << c.pattern;

  std::vector<platform::FoundFile> found;
  EXPECT_EQ(platform::FindFiles(dir_.file("*.XYZ"), 0, &found), platform::kDosNoMoreFiles);
  EXPECT_EQ(platform::FindFiles(dir_.file("none/*.*"), 0, &found), platform::kDosPathNotFound);
  EXPECT_TRUE(platform::AnyFileMatches(dir_.file("SUB")));
  EXPECT_FALSE(platform::AnyFileMatches(dir_.file("NONE")));
}

TEST_F(FileSearch, AttributesReadAndSetInDosTerms) {
  unsigned attributes = 0;
  ASSERT_EQ(platform::GetFileAttributes(dir_.file("CARD.DAT"), &attributes), 0);
  EXPECT_EQ(attributes, platform::kAttrArchive);
  ASSERT_EQ(platform::SetFileAttributes(dir_.file("CARD.DAT"), platform::kAttrReadOnly), 0);
  platform::GetFileAttributes(dir_.file("CARD.DAT"), &attributes);
  EXPECT_EQ(attributes, platform::kAttrArchive | platform::kAttrReadOnly);
  platform::SetFileAttributes(dir_.file("CARD.DAT"), platform::kAttrArchive);
  platform::GetFileAttributes(dir_.file("CARD.DAT"), &attributes);
  EXPECT_EQ(attributes, platform::kAttrArchive);
  platform::GetFileAttributes(dir_.file(".hidden"), &attributes);
  EXPECT_EQ(attributes, platform::kAttrArchive | platform::kAttrHidden);
  platform::GetFileAttributes(dir_.file("SUB"), &attributes);
  EXPECT_EQ(attributes, platform::kAttrDirectory);
  EXPECT_EQ(platform::SetFileAttributes(dir_.file("CARD.DAT"), platform::kAttrDirectory), 5);
  EXPECT_EQ(platform::GetFileAttributes(dir_.file("NONE"), &attributes), 2);
}

}  // namespace
