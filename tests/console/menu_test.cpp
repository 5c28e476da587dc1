#include "console/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/exit_chain.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/report_output.h"
#include "platform/video.h"

namespace {

namespace keys = platform::keys;
using console::MenuPosition;

// A small menu for the toolkit's rules: four main entries whose titles keep
// their blanks (so the last one stands far enough right for its wide
// pull-down to be moved left), pull-downs of four, five, one and two
// entries, an empty line before the end mark and empty lines after it.
//   title columns: Files 4, Edit 21, Run 37, Window 52
std::vector<std::string> SyntheticMenuLines() {
  std::vector<std::string> lines = {
      "\\Files          ",
      "A) Open",
      "B) Save",
      "C) Close",
      "Quit",
      "\\Edit          ",
      "A) Cut",
      "B) Copy",
      "C) Paste",
      "D) Find",
      "E) Replace",
      "\\Run          ",
      "Run all",
      "\\Window",
      "A) Tile every window on screen",
      "B) Cascade",
      "",
      "\\\\",
  };
  lines.resize(20);
  return lines;
}

// The labels a program writes under its bar, where the titles must land.
constexpr const char* kStaticBar = "  Files            Edit            Run            Window";

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::CloseWindowsTo(0);
    console::ResetMenu();
    ConfigureLikeTheProgram();
    console::DefineMenuBar(SyntheticMenuLines());
    DrawMainScreen();
  }
  void TearDown() override {
    console::CloseWindowsTo(0);
    console::ResetMenu();
    platform::SetReportOutput({}, {});
  }

  static void ConfigureLikeTheProgram() {
    console::MenuSettings& settings = console::Menu().settings;
    settings.col = 1;
    settings.row = 2;
    settings.first_title_col = 4;
    settings.title_gap = 2;
  }

  // The static bar the menu must cover exactly.
  static void DrawMainScreen() {
    console::FillArea(1, 1, 80, 25, 177, 0x11);
    console::DrawBox(1, 2, 80, 4, console::Border::kDouble, 0x1F, true);
    console::WriteText(2, 3, kStaticBar, 0x1E);
  }

  // Runs the menu from `from` with the keys; returns the position it leaves.
  MenuPosition Run(MenuPosition from, const std::vector<int>& key_list, int* end_key = nullptr) {
    for (int key : key_list) host_->PushKey(key);
    const int key = console::RunMenuBar(from);
    if (end_key) *end_key = key;
    EXPECT_EQ(host_->PendingKeys(), 0u);
    return from;
  }

  // Runs the menu from `from`; at its first wait for a key `look` checks the
  // screen, then `key` is typed.
  MenuPosition RunAndLook(MenuPosition from, const std::function<void()>& look, int key) {
    bool looked = false;
    host_->OnDry([&] {
      if (looked) return;
      looked = true;
      look();
      host_->PushKey(key);
    });
    const MenuPosition to = Run(from, {});
    host_->OnDry(nullptr);
    EXPECT_TRUE(looked);
    return to;
  }

  platform::ScopedHeadlessHost host_;
};

TEST_F(MenuTest, TitlesLandExactlyOverTheStaticBar) {
  EXPECT_EQ(console::MenuTitleColumn(1), 4);
  EXPECT_EQ(console::MenuTitleColumn(2), 21);  // 4 + 15 + 2
  EXPECT_EQ(console::MenuTitleColumn(3), 37);
  EXPECT_EQ(console::MenuTitleColumn(4), 52);
  RunAndLook(
      {3, 1},
      [this] {
        EXPECT_EQ(host_->Text(2, 3, 78), std::string(kStaticBar) + std::string(78 - 56, ' '));
        EXPECT_EQ(host_->Char(1, 2), 201);
        EXPECT_EQ(host_->Char(80, 4), 188);
        EXPECT_EQ(host_->Char(1, 3), 186);
        EXPECT_EQ(host_->Attr(1, 2), 0x1F);  // the border in 15 on the menu background
      },
      keys::kEsc);
}

TEST_F(MenuTest, ColoursHighlightAndThePullDownBelowItsTitle) {
  const platform::VideoState before = platform::Video();
  int stage = 0;
  host_->OnDry([&] {
    ++stage;
    if (stage == 1) {
      // The bar: hot letters in 11 on 1, the highlighted title in 14 on 4.
      EXPECT_EQ(host_->Attr(4, 3), 0x1B);   // F
      EXPECT_EQ(host_->Attr(5, 3), 0x1E);   // i
      EXPECT_EQ(host_->Attr(21, 3), 0x1B);  // E
      for (int col = 37; col <= 49; ++col)
        EXPECT_EQ(host_->Attr(col, 3), 0x4E) << col;  // "Run" and its blanks
      EXPECT_EQ(host_->Attr(52, 3), 0x1B);            // W
      // The pull-down of "Run": one entry, lined up under the title.
      EXPECT_EQ(host_->Char(35, 5), 201);
      EXPECT_EQ(host_->Char(45, 7), 188);
      EXPECT_EQ(host_->Char(36, 6), 16);
      EXPECT_EQ(host_->Text(37, 6, 7), "Run all");
      EXPECT_EQ(host_->Char(44, 6), 17);
      for (int col = 36; col <= 44; ++col) EXPECT_EQ(host_->Attr(col, 6), 0x4E) << col;
      EXPECT_EQ(host_->Char(34, 6), 219);  // its shadow
      EXPECT_EQ(host_->Char(34, 8), 219);
      host_->PushKeys({keys::kRight, keys::kDown});
    } else if (stage == 2) {
      // Window's pull-down replaced Run's, opened on its first entry; Down
      // moved onto the second.
      EXPECT_EQ(host_->Char(35, 5), 177);
      EXPECT_EQ(host_->Char(48, 7), 16);
      EXPECT_EQ(host_->Text(49, 7, 10), "B) Cascade");
      EXPECT_EQ(host_->Char(79, 7), 17);
      host_->PushKey(keys::kEnter);
    }
  });
  EXPECT_EQ(Run({3, 1}, {}), (MenuPosition{4, 2}));
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(platform::Video().cells, before.cells);  // pull-down and bar removed
  EXPECT_EQ(console::WindowDepth(), 0);
}

TEST_F(MenuTest, SubEntriesShowHotLettersAndTheLongPullDownMovesLeft) {
  int stage = 0;
  host_->OnDry([&] {
    ++stage;
    if (stage == 1) {
      // Files: entries from column 4, the highlight on "C) Close".
      EXPECT_EQ(host_->Char(2, 5), 201);
      EXPECT_EQ(host_->Text(4, 6, 7), "A) Open");
      EXPECT_EQ(host_->Attr(4, 6), 0x1B);
      EXPECT_EQ(host_->Attr(5, 6), 0x1E);
      EXPECT_EQ(host_->Char(3, 8), 16);
      EXPECT_EQ(host_->Attr(4, 8), 0x4E);
      EXPECT_EQ(host_->Text(4, 9, 4), "Quit");
      EXPECT_EQ(host_->Char(2, 10), 200);
      host_->PushKey(keys::kLeft);  // round to Window
    } else if (stage == 2) {
      // 30 characters wide under a title at column 52: the box ends at column 80.
      EXPECT_EQ(host_->Char(80, 5), 187);
      EXPECT_EQ(host_->Char(47, 5), 201);
      EXPECT_EQ(host_->Text(49, 6, 30), "A) Tile every window on screen");
      EXPECT_EQ(host_->Char(48, 6), 16);
      EXPECT_EQ(host_->Char(79, 6), 17);
      EXPECT_EQ(host_->Char(47, 8), 200);
      host_->PushKey(keys::kEsc);
    }
  });
  EXPECT_EQ(Run({1, 3}, {}), (MenuPosition{0, 1}));
  EXPECT_EQ(stage, 2);
}

TEST_F(MenuTest, KeysAndMouseMovesChooseOrLeave) {
  struct Case {
    MenuPosition from;
    std::vector<int> key_list;
    MenuPosition to;
    int end_key;
  };
  const Case cases[] = {
      {{3, 1}, {keys::kEnter}, {3, 1}, keys::kEnter},
      {{3, 1}, {keys::kMouseLeftButton}, {3, 1}, keys::kMouseLeftButton},
      {{3, 1}, {keys::kEsc}, {0, 1}, keys::kEsc},
      {{2, 4}, {keys::kMouseRightButton}, {0, 4}, keys::kMouseRightButton},
      {{0, 1}, {keys::kEnter}, {1, 1}, keys::kEnter},  // main 0 starts on the first main entry
      {{1, 1}, {'q'}, {1, 4}, 'q'},
      {{1, 1}, {'C'}, {1, 3}, 'C'},
      {{3, 1}, {'r'}, {3, 1}, 'r'},
      {{1, 1}, {'z', keys::kF1, keys::kEnter}, {1, 1}, keys::kEnter},
      {{1, 1}, {keys::kDown, keys::kDown, keys::kEnter}, {1, 3}, keys::kEnter},
      {{1, 1}, {keys::kUp, keys::kEnter}, {1, 4}, keys::kEnter},  // wraps
      {{1, 4}, {keys::kDown, keys::kEnter}, {1, 1}, keys::kEnter},
      {{1, 1}, {keys::kLeft, keys::kEnter}, {4, 1}, keys::kEnter},
      {{4, 2}, {keys::kRight, keys::kEnter}, {1, 1}, keys::kEnter},
      {{2, 5}, {keys::kRight, keys::kLeft, keys::kEnter}, {2, 1}, keys::kEnter},
      {{2, 2}, {keys::kEnd, keys::kEnter}, {2, 5}, keys::kEnter},
      {{2, 4}, {keys::kHome, keys::kEnter}, {2, 1}, keys::kEnter},
      {{2, 1}, {keys::kMouseUp, keys::kEnter}, {2, 1}, keys::kEnter},  // no wrap
      {{2, 5}, {keys::kMouseDown, keys::kEnter}, {2, 5}, keys::kEnter},
      {{2, 3}, {keys::kMouseDown, keys::kMouseUp, keys::kMouseUp, keys::kEnter}, {2, 2}, keys::kEnter},
      {{1, 2}, {keys::kMouseLeft, keys::kEnter}, {1, 2}, keys::kEnter},
      {{4, 2}, {keys::kMouseRight, keys::kEnter}, {4, 2}, keys::kEnter},
      {{3, 1}, {keys::kMouseLeft, keys::kMouseLeft, keys::kEnter}, {1, 1}, keys::kEnter},
      // A remembered sub-entry beyond the pull-down is taken as it is.
      {{3, 5}, {keys::kEnter}, {3, 5}, keys::kEnter},
      {{3, 5}, {keys::kUp, keys::kEnter}, {3, 1}, keys::kEnter},
      {{1, 5}, {keys::kDown, keys::kEnter}, {1, 1}, keys::kEnter},
      {{1, 5}, {keys::kUp, keys::kEnter}, {1, 4}, keys::kEnter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from.main << "/" << c.from.sub << " first key "
                                    << c.key_list.front());
    int end_key = 0;
    const MenuPosition to = Run(c.from, c.key_list, &end_key);
    EXPECT_EQ(to.main, c.to.main);
    EXPECT_EQ(to.sub, c.to.sub);
    EXPECT_EQ(end_key, c.end_key);
    EXPECT_EQ(console::WindowDepth(), 0);
  }
}

// A click answers as the key for what it hits; a click on nothing does
// nothing (it never runs the highlighted entry).
TEST_F(MenuTest, AClickOpensTheTitleOrPicksTheEntryItHits) {
  struct Click {
    int col, row;
  };
  struct Case {
    const char* what;
    MenuPosition from;
    std::vector<Click> clicks;
    std::vector<int> then;  // keys after the clicks
    MenuPosition to;
  };
  const Case cases[] = {
      {"the title of another main entry opens it", {2, 3}, {{52, 3}}, {keys::kEnter}, {4, 1}},
      {"its blanks are part of the title", {1, 1}, {{30, 3}}, {keys::kEnter}, {2, 1}},
      {"an entry of the open pull-down picks it", {1, 1}, {{6, 8}}, {}, {1, 3}},
      {"anywhere on its line, marks included", {2, 1}, {{20, 10}}, {}, {2, 5}},
      {"a title, then an entry of its pull-down", {1, 1}, {{37, 3}, {40, 6}}, {}, {3, 1}},
      {"beside the menu: nothing", {1, 1}, {{60, 15}, {1, 3}}, {keys::kDown, keys::kEnter}, {1, 2}},
      {"on the box's border: nothing", {1, 1}, {{2, 6}, {4, 5}}, {keys::kEnter}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Click& click : c.clicks) host_->PushClick(click.col, click.row);
    EXPECT_EQ(Run(c.from, c.then), c.to);
    EXPECT_EQ(console::WindowDepth(), 0);
  }
  EXPECT_EQ(console::MenuTitleAt(21, 3), 2);
  EXPECT_EQ(console::MenuTitleAt(21, 4), 0);
  EXPECT_EQ(console::MenuTitleAt(3, 3), 0);
}

TEST_F(MenuTest, ASubEntryBeyondThePullDownHighlightsNothingUnlessLimited) {
  const auto marks_on_run = [this] {
    int marks = 0;
    for (int col = 35; col <= 45; ++col) marks += host_->Char(col, 6) == 16 ? 1 : 0;
    return marks;
  };
  EXPECT_EQ(RunAndLook(
                {3, 5}, [&] { EXPECT_EQ(marks_on_run(), 0); }, keys::kEsc),
            (MenuPosition{0, 5}));

  console::Menu().settings.limit_sub_entry = true;
  EXPECT_EQ(RunAndLook(
                {3, 5}, [&] { EXPECT_EQ(marks_on_run(), 1); }, keys::kEnter),
            (MenuPosition{3, 1}));
  EXPECT_EQ(Run({1, 0}, {keys::kEnter}), (MenuPosition{1, 1}));
}

TEST_F(MenuTest, WithEscClosingThePullDownTheClosedBarHasItsOwnKeys) {
  console::Menu().settings.esc_ends_menu = false;
  struct Case {
    MenuPosition from;
    std::vector<int> key_list;
    MenuPosition to;
  };
  const Case cases[] = {
      {{2, 3}, {keys::kEsc, keys::kEsc}, {0, 3}},
      {{2, 3}, {keys::kEsc, 'w', 'b'}, {4, 2}},                    // a letter opens, the next one picks
      {{2, 3}, {keys::kEsc, keys::kEnter, keys::kEnter}, {2, 3}},  // Enter opens
      {{2, 3}, {keys::kEsc, keys::kUp, keys::kDown, keys::kEnter}, {2, 3}},
      {{2, 3}, {keys::kEsc, keys::kMouseUp, keys::kMouseDown, keys::kEnter}, {2, 3}},
      {{2, 3}, {keys::kEsc, keys::kEnd, keys::kEnter, keys::kEnter}, {4, 1}},
      {{4, 1}, {keys::kMouseRightButton, keys::kHome, keys::kDown, 'q'}, {1, 4}},
      {{2, 3}, {keys::kEsc, keys::kRight, keys::kEnter, keys::kEnter}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from.main << "/" << c.from.sub << ", "
                                    << c.key_list.size() << " keys");
    EXPECT_EQ(Run(c.from, c.key_list), c.to);
  }
}

TEST_F(MenuTest, ColoursAreTheDisplaysDefaultsUnlessSet) {
  struct Case {
    const char* what;
    bool colour_display;
    std::optional<console::MenuColours> colours;
    std::uint8_t border, text, hot, highlight;
  };
  const Case cases[] = {
      {"colour display", true, std::nullopt, 0x1F, 0x1E, 0x1B, 0x4E},
      {"monochrome display", false, std::nullopt, 0x0F, 0x07, 0x0F, 0x70},
      {"set colours", true, console::MenuColours{0x70, 0x74, 0x1F, 0x7F}, 0x7F, 0x70, 0x74, 0x1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetColourDisplay(c.colour_display);
    console::Menu().settings.colours = c.colours;
    RunAndLook(
        {3, 1},
        [&] {
          EXPECT_EQ(host_->Attr(1, 2), c.border);
          EXPECT_EQ(host_->Attr(5, 3), c.text);
          EXPECT_EQ(host_->Attr(4, 3), c.hot);
          EXPECT_EQ(host_->Attr(37, 3), c.highlight);
          EXPECT_EQ(host_->Attr(37, 6), c.highlight);
          EXPECT_EQ(host_->Attr(37, 5), c.border);  // the pull-down's border
        },
        keys::kEsc);
  }
}

// A definition that breaks a rule ends the program with the menu error.
class MenuRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ResetMenu();
    console::Menu().settings.first_title_col = 4;
    platform::SetReportOutput([this](std::string_view line) { report_.emplace_back(line); }, [] {});
  }
  void TearDown() override {
    console::ResetMenu();
    platform::SetReportOutput({}, {});
  }

  // The message when the definition stops the program, empty when it passes.
  std::string Define(const std::vector<std::string>& lines) {
    report_.clear();
    try {
      console::DefineMenuBar(lines);
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
      EXPECT_EQ(report_.size(), 1u);
      return report_.empty() ? "?" : report_.front();
    }
    EXPECT_TRUE(report_.empty());
    return {};
  }

  static std::vector<std::string> Mains(int count, int subs) {
    std::vector<std::string> lines;
    for (int main = 0; main < count; ++main) {
      lines.push_back("\\M" + std::to_string(main));
      for (int sub = 0; sub < subs; ++sub) lines.push_back("S" + std::to_string(sub));
    }
    lines.push_back("\\\\");
    return lines;
  }

  platform::ScopedHeadlessHost host_;
  std::vector<std::string> report_;
};

TEST_F(MenuRuleTest, EachBrokenRuleNamesItselfAndItsLine) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* message;
  };
  std::vector<std::string> too_many_subs = Mains(2, 15);
  too_many_subs.insert(too_many_subs.begin() + 16, "one more");
  std::vector<std::string> bare_title = {"\\File", "Open", "\\", "Close", "\\\\"};
  const std::string wide_title = "\\" + std::string(29, 'W');
  const Case cases[] = {
      {"a title line of one character", bare_title,
       "Menu error in line 3: a main entry needs a title after \"\\\""},
      {"eleven main entries", Mains(11, 1), "Menu error in line 21: more than 10 main entries"},
      {"sixteen sub-entries", too_many_subs,
       "Menu error in line 17: more than 15 entries under one main entry"},
      {"one main entry", Mains(1, 3), "Menu error in line 5: fewer than 2 main entries"},
      {"no main entry at all", {"\\\\"}, "Menu error in line 1: fewer than 2 main entries"},
      {"an entry before any title",
       {"", "Orphan", "\\A", "x", "\\B", "y", "\\\\"},
       "Menu error in line 2: an entry stands before the first main entry"},
      {"a bar wider than the screen",
       {wide_title, "x", wide_title, "y", wide_title, "z", "\\\\"},
       "Menu error in line 5: the menu bar does not fit in 80 columns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Define(c.lines), c.message) << c.what;
  }
}

TEST_F(MenuRuleTest, DefinitionsAtTheLimitsAreAccepted) {
  EXPECT_EQ(Define(Mains(10, 15)), "");
  EXPECT_EQ(console::Menu().entries.size(), 10u);
  EXPECT_EQ(console::Menu().entries.back().items.size(), 15u);
  EXPECT_EQ(Define(Mains(2, 0)), "");

  // Empty lines are skipped, lines count up to their 30th character, "\X"
  // is a title, and nothing after the end mark is read.
  EXPECT_EQ(Define({"", "\\X", "", "0123456789012345678901234567890123", "\\" + std::string(40, 'T'), "a",
                    "\\\\", "Not read", "\\"}),
            "");
  const console::MenuState& menu = console::Menu();
  ASSERT_EQ(menu.entries.size(), 2u);
  EXPECT_EQ(menu.entries[0].title.text, "X");
  EXPECT_EQ(menu.entries[0].items.at(0).text, "012345678901234567890123456789");
  EXPECT_EQ(menu.entries[1].title.text, std::string(29, 'T'));
  EXPECT_EQ(menu.entries[1].line, 5);

  // The last title may end at column 79, inside the box's border:
  // 4 + 29 + 2 + 29 + 2 + 14 - 1 = 79.
  const std::string title = "\\" + std::string(29, 'a');
  EXPECT_EQ(Define({title, "x", title, "y", "\\" + std::string(14, 'c'), "z", "\\\\"}), "");
  EXPECT_EQ(Define({title, "x", title, "y", "\\" + std::string(15, 'c'), "z", "\\\\"}),
            "Menu error in line 5: the menu bar does not fit in 80 columns");
}

TEST_F(MenuRuleTest, HotLettersAreTheFirstCapitals) {
  EXPECT_EQ(Define(SyntheticMenuLines()), "");
  const console::MenuState& menu = console::Menu();
  ASSERT_EQ(menu.entries.size(), 4u);
  std::string titles;
  for (const console::MenuEntry& entry : menu.entries) titles += entry.title.hot;
  EXPECT_EQ(titles, "FERW");
  EXPECT_EQ(menu.entries[0].items.at(3).hot, 'Q');
  EXPECT_EQ(menu.entries[3].items.at(1).hot, 'B');
  EXPECT_EQ(console::MenuHotLetter("no capital here"), 0);
  EXPECT_EQ(console::MenuHotLetter("a) [Business]"), 'B');
}

TEST_F(MenuRuleTest, SettingsThatPushTheBarOffTheScreenStopTheMenuWhenItRuns) {
  EXPECT_EQ(Define(SyntheticMenuLines()), "");
  console::Menu().settings.first_title_col = 30;  // Window at 78: past column 79
  MenuPosition position{3, 1};
  try {
    console::RunMenuBar(position);
    ADD_FAILURE() << "the menu ran";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  ASSERT_EQ(report_.size(), 1u);
  EXPECT_EQ(report_[0], "Menu error in line 14: the menu bar does not fit in 80 columns");
}

}  // namespace
