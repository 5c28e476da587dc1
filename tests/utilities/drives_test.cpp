// Names on drives A: and B:, which stand for folders named by the
// environment.
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "print/print_support.h"

namespace {

// The two variables set (or unset, for nullptr) while the object lives.
class ScopedDriveFolders {
 public:
  ScopedDriveFolders(const char* a, const char* b) : a_("CARDELLO_DRIVE_A", a), b_("CARDELLO_DRIVE_B", b) {}

 private:
  printtest::ScopedEnv a_;
  printtest::ScopedEnv b_;
};

TEST(Drives, NamesOnADriveAreNamesInItsFolder) {
  const ScopedDriveFolders folders("/media/stick/", "");
  const struct {
    std::string typed;
    std::optional<std::string> host;
  } cases[] = {
      {"A:CDLDATA.TXT", "/media/stick/CDLDATA.TXT"},
      {"a:\\card.dat", "/media/stick/card.dat"},
      {"A:/sub\\Names.txt", "/media/stick/sub/Names.txt"},
      {"A:", "/media/stick"},
      {"B:CARDS.TXT", std::nullopt},       // B's variable is empty: no diskette
      {"C:\\CARDS.TXT", "C:\\CARDS.TXT"},  // other letters are not drives here
      {"cards/A:B.txt", "cards/A:B.txt"},
      {"CDLDATA.TXT", "CDLDATA.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::HostFileName(c.typed), c.host) << c.typed;
}

TEST(Drives, AnUnsetVariableIsAnEmptyDriveAndTheRootFolderStaysOne) {
  {
    const ScopedDriveFolders folders(nullptr, "/");
    EXPECT_EQ(platform::DriveFolder('a'), std::nullopt);
    EXPECT_EQ(platform::HostFileName("b:\\card.dat"), "/card.dat");
  }
  const ScopedDriveFolders folders("floppy", nullptr);
  EXPECT_EQ(platform::HostFileName("A:x"), "floppy/x");  // from the current directory
  EXPECT_EQ(platform::DriveFolder('C'), std::nullopt);
}

TEST(Drives, TildeIsTheHomeFolder) {
  const ScopedDriveFolders folders(nullptr, nullptr);
  {
    const printtest::ScopedEnv home("HOME", "/home/ann/");
    const struct {
      std::string typed;
      std::string host;
    } cases[] = {
        {"~/reports/a.txt", "/home/ann/reports/a.txt"},
        {"~", "/home/ann"},
        {"~ann/a.txt", "~ann/a.txt"},  // another user's home is not looked up
        {"reports/~/a.txt", "reports/~/a.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::HostFileName(c.typed), c.host) << c.typed;
  }
  const printtest::ScopedEnv home("HOME", "/");
  EXPECT_EQ(platform::HostFileName("~/a.txt"), "/a.txt");
}

}  // namespace
