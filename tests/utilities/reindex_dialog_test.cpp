// The rebuild from the menu: its window and progress lines, every index made
// again from CARD.DAT, and the card shown kept with the browse list standing
// on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/dialog_fixture.h"

namespace transfertest {
namespace {

class ReindexDialog : public DialogTest {};

TEST_F(ReindexDialog, AnIndexDeletedByHandIsMadeAgainWhileEveryIndexIsShown) {
  MakeSampleCards();
  std::filesystem::remove(Path("COMPANY.NDX"));
  Steps({{keys::kDown}, {keys::Alt('U'), 'a'}});
  Then([&] {
    EXPECT_EQ(Current(), searchtest::kAdamsZoe);
    EXPECT_EQ(ShownLastName(), "ADAMS");
  });
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(Current(), searchtest::kBrown); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  ExpectWindowSeen({20, 9, 60, 16}, 10, "*** Rebuilding Files ***", kNotice);
  ExpectSeen({{C("Creating file list"), 12, "Creating file list", kNotice},
              {C("This may take a while!"), 15, "This may take a while!", kNotice},
              {C("File 1 of 14  LNAME.NDX"), 12, "File 1 of 14  LNAME.NDX", kNotice},
              {C("File 3 of 14  COMPANY.NDX"), 12, "File 3 of 14  COMPANY.NDX", kNotice},
              {C("File 14 of 14  TAG.NDX"), 12, "File 14 of 14  TAG.NDX", kNotice},
              {C("Working on Rec #: 1"), 13, "Working on Rec #: 1", kNotice}},
             "rebuild");
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
}

}  // namespace
}  // namespace transfertest
