// The main screen and both sides of the card, as the browse loop shows them.
#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "screen/card_view.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;

using CardDisplay = BrowserTest;

// Runs the whole browser on one card with a known date and time and checks the painted screen in
// three groups: surroundings, card labels, then field contents. A failure message carries the
// group's name.
TEST_F(CardDisplay, MainScreenAndFrontInTheColourSet) {
  // The values are first name, last name, phone, tag and first back line, in that order; the ones
  // left out stay empty.
  MakeCards({{"JOHN", "SMITH", "5551234567", "1"}});
  Press({});
  Then([this] {
    // A place is column, row, text and attribute, with columns 1 to 80 and rows 1 to 25. In the
    // attribute the high digit is the background and the low one the foreground, so 0x1F is white
    // on blue.
    ExpectPlaces(
        {
            {1, 1, "Monday January 4, 1993", 0x1E},
            {68, 1, "10:00:00 a.m.", 0x1E},
            {1, 2, "╔", 0x1F},
            {80, 4, "╝", 0x1F},
            {2, 3, "  Utilities        Search        Add        Edit        Delete        Print", 0x1E},
            {1, 5, "▒", 0x11},
            {80, 25, "▒", 0x11},
            {35, 6, "Browse Mode", 0x1F},
            {7, 23, " F1=Help    PgUp=Front    PgDn=Back    F5=Note Pad    Ctrl+Q=Quit ", 0x1F},
            {23, 25, "Cardello v3.0 by  Velmore Software", 0x1E},
            {9, 7, "╔", 0x3F},
            {71, 21, "╝", 0x3F},
            {8, 8, "█", 0x08},  // the shadow
            {9, 22, "█", 0x08},
        },
        "main screen");
    ExpectPlaces(
        {
            {11, 9, "First Name:", 0x30},
            {50, 9, "Phone:", 0x30},
            {50, 10, "Code :", 0x30},
            {11, 10, "Last Name :", 0x30},
            {11, 11, "Company   :", 0x30},
            {11, 13, "Address   :", 0x30},
            {11, 14, "Address   :", 0x30},
            {11, 15, "City      :", 0x30},
            {44, 15, "State:", 0x30},
            {56, 15, "Zip:", 0x30},
            {11, 17, "Keywords :", 0x30},
            {11, 18, "         :", 0x30},
            {11, 19, "         :", 0x30},
        },
        "label");
    // Unfilled positions show as middle dots, and the masks keep their own marks even when empty,
    // as the zip's dash does. The tag value "1" is what brings up the "* Tagged *" line.
    ExpectPlaces(
        {
            {23, 9, "JOHN·····················", 0x1F},
            {23, 10, "SMITH····················", 0x1F},
            {56, 9, "(555) 123-4567", 0x1F},
            {60, 15, "·····-····", 0x1F},
            {23, 19, std::string("···········································") + "····", 0x1F},
            {11, 20, "* Tagged *", 0x30},
        },
        "field");
    EXPECT_FALSE(platform::Video().cursor_visible);
  });
  // Each script has to end with Ctrl+Q, as that is what lets the browse loop return and RunScript
  // give its 0.
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(CardDisplay, MonochromeDisplayUsesOnlyGreyAndBlack) {
  // Set before the script runs, so that everything painted in this test already uses the
  // monochrome attributes.
  platform::SetColourDisplay(false);
  MakeCards({{"JOHN", "SMITH"}});
  Then([this] {
    ExpectPlaces(
        {
            {1, 1, "Monday", 0x0F},
            {1, 2, "╔", 0x0F},
            {1, 5, "▒", 0x77},
            {35, 6, "Browse Mode", 0x70},
            {9, 7, "╔", 0x0F},
            {11, 9, "First Name:", 0x07},
            {23, 9, "JOHN", 0x0F},
        },
        "mono");
  });
  // The delete question: its highlighted No must be readable (black on grey).
  Press({keys::kCtrlD});
  Then([this] {
    ExpectPlaces({{26, 21, "DELETE THIS CARD ? ", 0x70}, {51, 21, "(N)o", 0x70}, {45, 21, "(Y)es", 0x70}},
                 "question");
  });
  // Esc answers the question first; only then is the browse loop back to take Ctrl+Q.
  Press({keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(CardDisplay, BackSideHeaderAndTurningTheCard) {
  MakeCards({{"JOHN", "SMITH", "5551234567", "1", "Met at the fair"}});
  Press({keys::kPgDn});
  Then([this] {
    // The phone's 13 characters start at column 58 and end at 70, the last column before the
    // card's border at 71.
    ExpectPlaces(
        {
            {10, 8, "JOHN SMITH", 0x30},
            {58, 8, "(555)123-4567", 0x30},
            {12, 10, "Met at the fair··", 0x1F},
            {12, 20, "·", 0x1F},
            {11, 20, " ", 0x3F},  // no tag mark on the back
        },
        "back");
    // Empties the log here so that the next check sees only what the second PgDn adds.
    platform::ClearBeepLog();
  });
  Press({keys::kPgDn});  // already on the back: only the beep
  Then([this] {
    EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{{800, 150}, {600, 100}}));
    EXPECT_EQ(Text(10, 8, 10), "JOHN SMITH");
  });
  Press({keys::kPgUp});
  Then([this] {
    // The back's header row must be blanked, because the front paints no label there that would
    // cover an old name.
    ExpectPlaces({{10, 8, "          ", 0x3F}, {11, 20, "* Tagged *", 0x30}, {11, 9, "First Name:", 0x30}},
                 "front again");
  });
  Press({keys::kMouseLeftButton});  // the left button turns the card either way
  Then([this] { EXPECT_EQ(Text(10, 8, 10), "JOHN SMITH"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(CardDisplay, HeaderWithoutPhoneShowsNoPhone) {
  MakeCards({{"ANN", "LEE"}});
  Press({keys::kPgDn});
  Then([this] {
    EXPECT_EQ(Text(10, 8, 7), "ANN LEE");
    // HeaderPhone turns an empty string into "()-", so the header has to leave out an empty phone
    // before it is formatted. All 13 columns are checked, so even stray marks would show.
    EXPECT_EQ(Text(58, 8, 13), std::string(13, ' '));
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

// A phone of the field's full 14 characters (as an import stores it) is
// longer than the place at column 58 leaves: it ends at the card's last
// column instead of running over the border onto the desktop, and turning
// the card back leaves nothing behind.
TEST_F(CardDisplay, ALongPhoneStaysInsideTheCard) {
  MakeCards({{"ANN", "LEE", "55512345678901"}});
  // Filled by the first step, before the card is turned, and compared by later ones. It covers the
  // border at column 71 and four desktop columns beyond it, with their attributes.
  std::vector<Place> desktop;
  Then([&] {
    for (int col = 71; col <= 75; ++col) desktop.push_back({col, 8, Text(col, 8, 1), Attr(col, 8)});
  });
  Press({keys::kPgDn});
  Then([&] {
    // The 14 digits gain three marks and become 17 characters; ending at column 70 they have to
    // start at 54 instead of 58.
    ExpectPlaces({{54, 8, "(555)123-45678901", 0x30}, {10, 8, "ANN LEE", 0x30}}, "header");
    ExpectPlaces(desktop, "border and desktop");
  });
  Press({keys::kPgUp});
  Then([&] {
    ExpectPlaces(desktop, "after turning back");
    EXPECT_EQ(Text(54, 8, 17), std::string(17, ' '));
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

// Calls the formatter directly, without a browser. The closing bracket goes after three digits and
// the dash after six; a shorter phone gets the missing marks at its end, so "12" becomes "(12)-".
TEST(HeaderPhone, MarksGoAtTheirPlacesOrAtTheEnd) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"5551234567", "(555)123-4567"},
      {"5551234", "(555)123-4"},
      {"555", "(555)-"},
      {"12", "(12)-"},
      {"", "()-"},
      {"+46701234567", "+46701234567"},  // a country code: as stored
  };
  for (const auto& [phone, shown] : cases) EXPECT_EQ(screen::HeaderPhone(phone), shown) << phone;
}

}  // namespace
}  // namespace browsertest
