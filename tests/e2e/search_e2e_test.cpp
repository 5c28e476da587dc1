// A search as a user meets it in the real program: chosen from the menu,
// walked in Search Mode, left with Esc, and Browse Mode going on from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "e2e/tmux_driver.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using cardfile::CardField;

const std::string kProgram = RIZO3_PATH;

struct City {
  std::string first, last, city;
};

// A copy of the program in a fresh directory, with a card file beside it
// made through the card store.
class ProgramWithCards {
 public:
  explicit ProgramWithCards(const std::vector<City>& cards) {
    std::filesystem::copy_file(kProgram, dir_.file("rizo3"));
    cardfile::ProgramFiles().SetProgramDir(dir_.dir());
    storage::SetSpillDirectory(dir_.dir());
    cardfile::OpenCardFile();
    cardfile::Card& card = cardfile::Store().card;
    for (const City& c : cards) {
      card.Clear();
      card.Set(CardField::FirstName, c.first);
      card.Set(CardField::LastName, c.last);
      card.Set(CardField::City, c.city);
      cardfile::AddCard();
    }
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    cardfile::ResetCardStore();
    storage::ResetStorageEngine();
  }
  std::unique_ptr<e2e::TmuxSession> Start() {
    e2e::TmuxOptions options;
    options.directory = dir_.path().string();
    return std::make_unique<e2e::TmuxSession>(
        std::vector<std::string>{"sh", "-c", "./rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600"},
        options);
  }

 private:
  testsupport::TempDir dir_;
};

TEST(SearchE2e, CitySearchFromTheMenuWalkedAndLeftWithEsc) {
  ProgramWithCards program({{"JOHN", "SMITH", "SPRINGFIELD"},
                            {"MARY", "JONES", "SPRING VALLEY"},
                            {"ALAN", "BROWN", "PALM SPRINGS"},
                            {"ZOE", "ADAMS", "BOSTON"}});
  auto session = program.Start();
  e2e::TmuxSession& s = *session;
  auto row_has = [&](int row, std::string_view text) { return s.WaitForRow(row, text, 10s); };
  ASSERT_TRUE(row_has(6, "Browse Mode")) << s.Dump();
  ASSERT_TRUE(row_has(10, "Last Name : ADAMS")) << s.Dump();

  s.SendKeys({"Escape"});  // the menu opens on Add; Search is to its left
  ASSERT_TRUE(row_has(6, "Add card")) << s.Dump();
  s.SendKeys({"Left"});
  ASSERT_TRUE(row_has(6, "A) Name")) << s.Dump();
  s.SendKeys({"c"});
  ASSERT_TRUE(row_has(6, "Enter the City to recall: ")) << s.Dump();
  s.SendText("spring");
  ASSERT_TRUE(row_has(15, "City      : SPRING")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(row_has(12, "Limit search to Tagged Cards only? (Y)es (N)o")) << s.Dump();
  s.SendKeys({"n"});

  // JONES (SPRING VALLEY) and SMITH (SPRINGFIELD); not BROWN (PALM SPRINGS).
  ASSERT_TRUE(row_has(6, "2 Card(s).  Listing by City of SPRING")) << s.Dump();
  EXPECT_TRUE(row_has(10, "Last Name : JONES")) << s.Dump();
  // The mode line centred in the alert colours, white on red.
  const std::string mode_line = "2 Card(s).  Listing by City of SPRING";
  const int mode_col = 40 - static_cast<int>(mode_line.size()) / 2;
  EXPECT_EQ(s.CellAt(mode_col, 6).glyph, "2");
  EXPECT_EQ(s.CellAt(mode_col - 1, 6).glyph, " ");
  const e2e::StyledCell mode = s.CellAt(mode_col, 6);
  EXPECT_EQ(mode.style.bg, 1);
  EXPECT_EQ(mode.style.fg, 15);
  s.SendKeys({"Down"});
  EXPECT_TRUE(row_has(10, "Last Name : SMITH")) << s.Dump();
  EXPECT_TRUE(row_has(15, "City      : SPRINGFIELD")) << s.Dump();
  s.SendKeys({"Down"});  // the last card of the search: it stays
  s.SendKeys({"Up"});
  EXPECT_TRUE(row_has(10, "Last Name : JONES")) << s.Dump();
  s.SendKeys({"Down"});
  EXPECT_TRUE(row_has(10, "Last Name : SMITH")) << s.Dump();

  s.SendKeys({"Escape"});
  ASSERT_TRUE(row_has(6, "Browse Mode")) << s.Dump();
  EXPECT_TRUE(row_has(10, "Last Name : SMITH")) << s.Dump();
  s.SendKeys({"Down"});  // Browse Mode goes on from SMITH and wraps to the first card
  EXPECT_TRUE(row_has(10, "Last Name : ADAMS")) << s.Dump();
  s.SendKeys({"Up", "Up"});
  EXPECT_TRUE(row_has(10, "Last Name : JONES")) << s.Dump();
  s.SendKeys({"C-q"});
  EXPECT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();
}

}  // namespace
