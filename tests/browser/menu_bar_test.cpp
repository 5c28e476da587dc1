// The menu bar: its definition, where it opens and what its choices do.
#include "browser/menu_bar.h"

#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "platform/keys.h"
#include "screen/main_screen.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;
using cardfile::CardIndex;

TEST(MenuDefinition, ThirtyNineLinesInSeventy) {
  const std::vector<std::string> lines = browser::MenuDefinition();
  ASSERT_EQ(lines.size(), 70u);
  const std::vector<std::pair<int, std::string>> samples = {
      {1, "\\Utilities      "},
      {8, "Quit        "},
      {9, "\\Search      "},
      {20, "K) Code + Keywords"},
      {21, "\\Add      "},
      {27, "\\Print "},
      {32, "E) [Small] Envelopes "},
      {37, "J) Index Cards  3 X 5"},
      {38, ""},
      {39, "\\\\"},
      {40, ""},
      {70, ""},
  };
  for (const auto& [line, text] : samples) EXPECT_EQ(lines[static_cast<std::size_t>(line - 1)], text) << line;
}

class MenuBar : public BrowserTest {};

// The program's own menu on its main screen: each title, with the blanks it
// was defined with, stands exactly over the static label of the bar; the
// hot letters are the titles' capitals; and the widest pull-down, Print's,
// is moved left to end at the screen's edge.
TEST_F(MenuBar, TheProgramsTitlesStandOverTheStaticLabels) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::Alt('P')});
  Then([this] {
    EXPECT_EQ(Text(2, 3, 78), std::string(screen::kMenuBarLabels) + "   ");
    for (const int col : {4, 21, 35, 46, 58}) EXPECT_EQ(Attr(col, 3), 0x1B) << col;  // U S A E D
    for (int col = 72; col <= 77; ++col) EXPECT_EQ(Attr(col, 3), 0x4E) << col;       // "Print "
    EXPECT_EQ(Text(47, 5, 1), "╔");
    EXPECT_EQ(Text(80, 5, 1), "╗");
    EXPECT_EQ(Text(49, 8, 30), "C) Shipping Labels 4 X 2 15/16");
    EXPECT_EQ(Text(47, 16, 1), "╚");
  });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(MenuBar, FirstEscOpensOnAddAndEnterRepeatsTheLastCommand) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kEsc});
  Then([this] {
    // The bar's titles stand over the static labels; Add is highlighted with
    // its pull-down open on "Add card".
    EXPECT_EQ(Text(4, 3, 9), "Utilities");
    EXPECT_EQ(Attr(35, 3), 0x4E);
    EXPECT_EQ(Text(35, 3, 3), "Add");
    EXPECT_EQ(Text(34, 6, 10), "►Add card◄");
  });
  Press({keys::kEnter});
  Type("first");
  Press({keys::kF10, keys::kEsc});
  Press({keys::kEsc, keys::kEnter});  // the last command again: Add Mode
  Then([this] { EXPECT_EQ(Text(Centred("Add Mode"), 6, 8), "Add Mode"); });
  Type("second");
  Press({keys::kF10, keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(AllRecords(CardIndex::FName).size(), 3u);
}

TEST_F(MenuBar, EscInsideTheMenuClosesItAndTheNextEscOpensUtilities) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kEsc, keys::kEsc});
  Then([this] {
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
    EXPECT_EQ(Text(2, 3, 11), "  Utilities");
    EXPECT_EQ(Attr(4, 3), 0x1E);
  });
  Press({keys::kEsc});
  Then([this] { EXPECT_EQ(Attr(4, 3), 0x4E); });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(MenuBar, QInUtilitiesQuits) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kEsc, keys::kLeft, keys::kLeft});
  Then([this] { EXPECT_EQ(Attr(4, 3), 0x4E); });
  Press({'q'});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(MenuBar, AltUHighlightsQuit) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::Alt('U')});
  Then([this] { EXPECT_EQ(Text(3, 12, 6), "►Quit "); });
  Press({keys::kEnter});
  EXPECT_EQ(RunScript(), 0);
}

// After Search / K an Alt key opening the one-entry Add pull-down stands on
// its only entry, so Enter adds.
TEST_F(MenuBar, AShorterPullDownLimitsTheRememberedSubEntry) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::Alt('S'), 'k', keys::kEsc});  // Search / K, cancelled at its first prompt
  Then([this] { EXPECT_EQ(Text(35, 6, 11), "Browse Mode"); });
  Press({keys::Alt('A')});
  Then([this] { EXPECT_EQ(Text(34, 6, 10), "►Add card◄"); });
  Press({keys::kEnter});
  Then([this] { EXPECT_EQ(Text(Centred("Add Mode"), 6, 8), "Add Mode"); });
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

}  // namespace
}  // namespace browsertest
