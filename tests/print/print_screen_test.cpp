// What the print jobs show: the dialogs in their places and colours with the
// remembered choice lit, and the screen destination of each job family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "print_fixture.h"

namespace printtest {
namespace {

namespace keys = platform::keys;
using browsertest::Place;

constexpr std::uint8_t kDialog = 0x5F;
constexpr std::uint8_t kNotice = 0x2F;
constexpr std::uint8_t kScreen = 0x1F;
constexpr std::uint8_t kHighlight = 0x57;
constexpr int kEnter = keys::kEnter;
constexpr int kEsc = keys::kEsc;

constexpr std::string_view kPrinterStart =
    "Press Esc to quit or Turn printer on and press any other key to contuine ";
constexpr std::string_view kAnyKeyOrEsc = "Press any key to continue or \"ESC\" to Abort";
constexpr std::string_view kScreenStart = "Press Esc to quit or press any other key to contuine ";

// The column of a text centred on its row.
constexpr int C(std::string_view text) { return 40 - static_cast<int>(text.size()) / 2; }

// A dialog reached with `keys` after the job's letter, left with `leave`.
struct DialogCase {
  std::string name;
  char job;
  std::vector<int> keys;
  std::vector<Place> places;
  std::vector<int> leave = {kEsc};
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class Dialogs : public PrintTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(Dialogs, StandWhereAndHowTheyShould) {
  const DialogCase& c = GetParam();
  MakeNamedCards({"A"}, true);
  OpenPrint(c.job);
  for (int key : c.keys) Press({key});
  Then([&] { ExpectPlaces(c.places, c.name); });
  for (int key : c.leave) Press({key});
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, Dialogs,
    ::testing::Values(
        DialogCase{"CurrentCardOnly",
                   'a',
                   {},
                   {{23, 12, "Print Current Card only? ", kDialog}, {48, 12, "(Y)es", kHighlight}}},
        DialogCase{"SortOrder",
                   'a',
                   {'n'},
                   {{23, 15, "* Press ESC to Abort *", kDialog},
                    {28, 10, "Sort in Order by :   ", kDialog},
                    {49, 10, "Last Name", kHighlight},
                    {49, 18, "Address", kDialog}}},
        DialogCase{"IncludeCompany", 'a', {'y'}, {{25, 12, "Include Company Name? (Y)es", kDialog}}},
        DialogCase{
            "Copies", 'a', {'y', 'y'}, {{27, 12, "How many copies of each? ", kDialog}, {52, 12, "1", 0x70}}},
        DialogCase{"Destination",
                   'a',
                   {'y', 'y', kEnter},
                   {{C("1 Envelope(s) prepared."), 11, "1 Envelope(s) prepared.", kDialog},
                    {20, 13, "Send to where?  ", kDialog},
                    {36, 13, "(P)rinter", kHighlight}}},
        DialogCase{"Port", 'a', {'y', 'y', kEnter, 'p'}, {{20, 12, "Send to which port?  LPT(1)", kDialog}}},
        DialogCase{"FileName",
                   'a',
                   {'y', 'y', kEnter, 'f'},
                   {{17, 12, "Enter the File Name: ", kDialog},
                    {38, 12, "REPORT.TXT················", 0x70},
                    {64, 12, " ", kDialog}}},
        DialogCase{"SendingNotice",
                   'a',
                   {'y', 'y', kEnter, 'f', kEnter},
                   {{C("Sending to current directory"), 11, "Sending to current directory", kNotice},
                    {16, 13, "Press \"ESC\" to Abort or any other key to continue", kNotice}}},
        DialogCase{"Side",
                   'i',
                   {'y'},
                   {{20, 11, "Which side of card to print? ", kDialog}, {49, 11, "(F)ront", kHighlight}}},
        DialogCase{"ReturnAddress", 'c', {'y', 'y'}, {{23, 12, "Enter a return address ? ", kDialog}}},
        DialogCase{"ReturnLines",
                   'c',
                   {'y', 'y', 'y', kEnter, kEnter, kEnter},
                   {{5, 10, "Line 1: ", kDialog}, {5, 13, "Line 4: ", kDialog}},
                   {kEsc}},
        DialogCase{"Pause",
                   'd',
                   {'y', kEnter, 'y', 'n', 'p', '1'},
                   {{20, 11, "Pause Between Forms?  ", kDialog}, {42, 11, "(Y)es", kHighlight}}},
        DialogCase{
            "ReportTitle",
            'g',
            {kEnter},
            {{C("Enter a Report Title (if desired)"), 11, "Enter a Report Title (if desired)", kDialog}},
            {kEsc, kEsc}},
        DialogCase{"AlignPaper",
                   'h',
                   {kEnter, kEnter, 'p', '1'},
                   {{C("Align paper to top of form"), 11, "Align paper to top of form", kNotice},
                    {C(kPrinterStart), 13, std::string(kPrinterStart), kNotice}}}),
    [](const auto& info) { return info.param.name; });

class PrintScreens : public PrintTest {};

TEST_F(PrintScreens, TheLastAnswersAreLitNextTime) {
  MakeNamedCards({"A"}, true);
  OpenPrint('a');
  Press({'n', kEnter, 'y', kEnter, 'f', kEsc});  // tagged cards; to a file; cancelled at its name
  OpenPrint('b');
  Then([&] {
    ExpectPlaces({{48, 12, "(Y)es", kDialog}, {54, 12, "(N)o", kHighlight}}, "current card only");
  });
  Press({kEnter, kEnter, kEnter, kEnter});  // No; Last Name; company Yes; one copy
  Then([&] {
    ExpectPlaces({{36, 13, "(P)rinter", kDialog}, {46, 13, "(F)ile", kHighlight}}, "destination");
  });
  Press({kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(PrintScreens, LabelsShowEachCopyInARow) {
  MakeNamedCards({"A"}, false);
  OpenPrint('a');
  Press({'y', 'y', '2', kEnter, 's'});
  Then([&] { ExpectPlaces({{C(kScreenStart), 12, std::string(kScreenStart), kNotice}}, "start"); });
  Press({kEnter});
  Then([&] {
    ExpectPlaces({{17, 4, "A LA", kScreen},
                  {17, 5, "CA", kScreen},
                  {17, 6, "AA", kScreen},
                  {17, 7, "CITYA ST  12345", kScreen},
                  {17, 8, "                ", kScreen},
                  {17, 9, "A LA", kScreen},
                  {17, 12, "CITYA ST  12345", kScreen},
                  {C("Press any key to continue"), 22, "Press any key to continue", kScreen}},
                 "labels");
  });
  Press({kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(PrintScreens, ShippingLabelsCountTheLabelForEveryCopy) {
  MakeNamedCards({"A", "B", "C", "D", "E"}, true);
  OpenPrint('c');
  Press({'n', kEnter, 'y', 'n', '2', kEnter, 's'});  // tagged; company; no return address; two copies
  Then([&] {
    ExpectPlaces({{6, 3, "Label 1", kNotice},
                  {7, 4, "of 5", kNotice},
                  {34, 3, "Press any key to continue or \"ESC\" to Abort", kNotice}},
                 "first card");
  });
  Press({kEnter});
  Then([&] {
    ExpectPlaces({{6, 3, "Label 2", kNotice}, {7, 4, "of 5", kNotice}}, "second card");
    // The second copy below the first, which has scrolled away: its block
    // ends the text.
    ExpectPlaces({{20, 7, "  FROM: ", kScreen},
                  {20, 12, std::string(41, '='), kScreen},
                  {20, 18, "   B LB", kScreen},
                  {20, 21, "   CITYB ST  12345", kScreen}},
                 "second copy");
  });
  Press({kEsc});
  Then([&] { EXPECT_EQ(Text(C("Browse Mode"), 6, 11), "Browse Mode"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

class EnvelopesOnScreen : public PrintTest, public ::testing::WithParamInterface<bool> {};

// With the pause every picture waits at the alignment prompt; without it
// the pictures pass and the job ends after the last.
TEST_P(EnvelopesOnScreen, WaitOnlyWhenAskedTo) {
  const bool pause = GetParam();
  MakeNamedCards({"A", "B"}, true);
  OpenPrint('d');
  Press({'n', kEnter, kEnter, 'y', 'n', 's', pause ? 'y' : 'n'});
  if (pause) {
    for (const std::string n : {"A", "B"}) {
      Then([&, n] {
        const std::string progress = "Envelope " + std::string(n == "A" ? "1" : "2") + " of 2";
        ExpectPlaces(
            {{C(progress), 23, progress, kNotice},
             {C("Align Envelope so top is at printer head"), 3, "Align Envelope so top is at printer head",
              kNotice},
             {4, 4, "Press \"Esc\" to quit, or Turn printer on and press any other key to continue", kNotice},
             {28, 14, n + " L" + n, kNotice},
             {28, 17, "CITY" + n + " ST  12345", kNotice},
             {64, 9, "~~~~~", kNotice}},
            "picture " + n);
      });
      Press({kEnter});
    }
  }
  Then([&] {
    EXPECT_EQ(Text(C("Browse Mode"), 6, 11), "Browse Mode");
    EXPECT_EQ(FrameWith(C("Align Envelope so top is at printer head"), 3, "Align Envelope").rows.empty(),
              !pause);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pause, EnvelopesOnScreen, ::testing::Bool());

TEST_F(PrintScreens, IndexCardsShowEveryCopyOfTheFront) {
  MakeNamedCards({"A"}, false);
  OpenPrint('j');
  Press({'y', 'f', '2', kEnter, 's'});
  for (int copy = 1; copy <= 2; ++copy) {
    Then([&] {
      ExpectPlaces({{C("Card 1 of 1"), 23, "Card 1 of 1", kNotice},
                    {C(std::string(kAnyKeyOrEsc)), 3, std::string(kAnyKeyOrEsc), kNotice},
                    {13, 9, "LA, A      Phone# (555)000-1111", kNotice},
                    {13, 11, "          A LA", kNotice},
                    {13, 12, "          CA", kNotice},
                    {13, 14, "          CITYA, ST  12345", kNotice}},
                   "copy");
    });
    Press({kEnter});
  }
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(PrintScreens, PhoneBookLinesWrapOverTwoRows) {
  MakeNamedCards({"A", "B"}, true);
  OpenPrint('h');
  Press({kEnter});
  Type("x");
  Press({kEnter, 's', kEnter});
  Then([&] {
    ExpectPlaces(
        {{35, 2, "Cardello", kScreen},
         {41, 4, "X", kScreen},
         {2, 6, "LA, A" + std::string(25, '.') + "  AA CITYA, ST 12345" + std::string(28, '.'), kScreen},
         {2, 7, std::string(41, '.') + "  (555)000-1111.", kScreen},
         {2, 8, "LB, B.", kScreen},
         {C("Press any key to continue"), 24, "Press any key to continue", kScreen}},
        "phone book");
  });
  Press({kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(PrintScreens, AddressBookIsTheReport) {
  MakeNamedCards({"A"}, true);
  OpenPrint('g');
  Press({kEnter, kEnter, 's', kEnter});
  Then([&] {
    ExpectPlaces({{36, 4, "Cardello", kScreen},
                  {41, 5, "Report", kScreen},
                  // The line of dashes fills the row, so the text goes on a
                  // row further down.
                  {5, 9, std::string(71, '-'), kScreen},
                  {5, 10, std::string(71, ' '), kScreen},
                  {5, 11, "* LA, A      Phone# (555)000-1111", kScreen},
                  {5, 13, "          A LA", kScreen},
                  {5, 16, "          CITYA, ST  12345", kScreen},
                  {C("Press any key to continue"), 22, "Press any key to continue", kScreen}},
                 "report");
  });
  Press({kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

}  // namespace
}  // namespace printtest
