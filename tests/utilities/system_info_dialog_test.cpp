// System information from the menu: the machine's figures and the card
// file's, each on its row.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system_figures.h"
#include "transfer/dialog_fixture.h"

namespace transfertest {
namespace {

class SystemInfo : public DialogTest {
 protected:
  // The row's text after `label`, up to the window's inside border.
  std::string ValueAfter(int row, std::string_view label) {
    EXPECT_EQ(Text(23, row, static_cast<int>(label.size())), label) << row;
    std::string value =
        Text(23 + static_cast<int>(label.size()), row, 64 - 23 - static_cast<int>(label.size()) + 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }
  static bool IsBytes(const std::string& value) {
    const std::size_t end = value.find(" bytes");
    if (end == std::string::npos || end == 0 || end + 6 != value.size()) return false;
    return value.find_first_not_of("0123456789") == end;
  }
};

TEST_F(SystemInfo, TheFiguresOfTheMachineAndOfTheCardFile) {
  MakeSampleCards();
  Steps({{keys::Alt('U'), 'c'}});
  Then([&] {
    ExpectPlaces({{C("** System Information **"), 8, "** System Information **", kNotice},
                  {15, 7, "╔", kNotice},
                  {23, 13, "Free Memory     : ", kNotice}},
                 "window");
    EXPECT_TRUE(IsBytes(ValueAfter(13, "Free Memory     : ")));
    EXPECT_EQ(ValueAfter(14, "Total Disk Size : "), std::to_string(platform::DiskSize()) + " bytes");
    EXPECT_TRUE(IsBytes(ValueAfter(15, "Free Disk Space : ")));
    const platform::OsVersionNumbers os = platform::OsVersion();
    EXPECT_EQ(ValueAfter(16, "DOS Version #   : "),
              std::to_string(os.major) + "." + std::to_string(os.minor));
    EXPECT_EQ(ValueAfter(17, "Data File Name  : "), "CARD.DAT");
    EXPECT_EQ(ValueAfter(18, "Data File Size  : "),
              std::to_string(std::filesystem::file_size(Path("CARD.DAT"))) + " bytes");
    EXPECT_EQ(ValueAfter(19, "Total Number of Cards : "), "7");
  });
  Steps({{keys::kEnter}, {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(SystemInfo, ACardFileWithoutCards) {
  // The first start opens the menu on Add; Left twice reaches Utilities.
  Steps({{keys::kLeft, keys::kLeft, 'c'}});
  Then([&] { EXPECT_EQ(ValueAfter(19, "Total Number of Cards : "), "0"); });
  Steps({{keys::kEnter}, {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
}

}  // namespace
}  // namespace transfertest
