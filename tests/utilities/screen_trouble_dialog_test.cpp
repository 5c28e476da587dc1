// The screen-trouble questions from the menu: their places, the two
// settings each answer gives, and the effect of direct video on the import's
// progress list.
#include <gtest/gtest.h>

#include <string>

#include "console/text_output.h"
#include "transfer/dialog_fixture.h"

namespace transfertest {
namespace {

using browsertest::Place;

struct Answers {
  std::string name;
  int snow;     // the key answering the snow question
  int flicker;  // and the flicker question
  bool snow_checking;
  bool direct_video;
};

void PrintTo(const Answers& c, std::ostream* os) { *os << c.name; }

class ScreenTrouble : public DialogTest, public ::testing::WithParamInterface<Answers> {};

TEST_P(ScreenTrouble, BothQuestionsSetTheTwoSwitches) {
  const Answers& c = GetParam();
  MakeSampleCards();
  Steps({{keys::Alt('U'), 'f'}});
  Then([&] {
    // Snow checking may have been on at the start.
    console::SetSnowChecking(true);
    ExpectPlaces({{18, 12, "Do you see \"Snow\" on the screen? : ", kDialog},
                  {53, 12, "(Y)es", kDialog},
                  {59, 12, "(N)o", kHighlight},
                  {17, 10, "╔", kDialog}},
                 "snow");
  });
  Press({c.snow});
  Then([&] {
    ExpectPlaces({{15, 12, "Does the screen Flicker when Scrolling? :", kDialog},
                  {62, 12, "(N)o", kHighlight},
                  {14, 10, "╔", kDialog}},
                 "flicker");
  });
  Press({c.flicker});
  Then([&] {
    EXPECT_EQ(console::Output().snow_checking, c.snow_checking);
    EXPECT_EQ(console::Output().direct_video, c.direct_video);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Utility, ScreenTrouble,
    ::testing::Values(Answers{"NoAndNo", 'n', 'N', false, true}, Answers{"YesAndYes", 'y', 'Y', true, false},
                      Answers{"EnterTakesNo", keys::kEnter, keys::kEnter, false, true},
                      Answers{"EscAnswersNo", keys::kEsc, keys::kMouseRightButton, false, true},
                      Answers{"YesAndEsc", 'Y', keys::kEsc, true, true}),
    [](const auto& info) { return info.param.name; });

// With direct video off every line of the progress list reaches the
// terminal as it is written; with it on the list goes in one update, which
// shows the first card only (the import closes the list at its end).
TEST_F(ScreenTrouble, WithoutDirectVideoTheProgressListReachesTheTerminalLineByLine) {
  MakeSampleCards();
  const std::string rest = std::string(",\"\"") + ",\"\"" + ",\"\"" + ",\"\"" + ",\"\"" + ",\"\"" + ",\"\"" +
                           ",\"\"" + ",\"\"" + ",\"\"" + ",\"\"" + ",\"\"" + "\r\n";
  WriteBytes(Path("IN.TXT"), "\"one\"" + rest + "\"two\"" + rest + "\"three\"" + rest);
  for (const bool flicker : {false, true}) {
    SCOPED_TRACE(flicker ? "flicker" : "no flicker");
    Steps({{keys::Alt('U'), 'f', 'n', flicker ? 'y' : 'n'},
           {keys::Alt('U'), 'd'},
           Typed("IN.TXT"),
           {'y'},
           {keys::kEnter}});
    // The second card's first line, below the first card's eight.
    Then([this, flicker] { EXPECT_EQ(FrameWith(17, 13, "Name    :TWO, ").rows.empty(), !flicker); });
  }
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

}  // namespace
}  // namespace transfertest
