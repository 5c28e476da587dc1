// Print jobs run from the menu in the browser, to a file or a device
// standing for the printer: which cards print in which order and how often,
// what a cancel leaves behind, the file and printer checks, and that the
// card file is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "print/job_steps.h"
#include "print/print_state.h"
#include "print_fixture.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace printtest {
namespace {

namespace keys = platform::keys;
using searchtest::FullCard;

constexpr std::uint8_t kAlert = 0x4F;
constexpr std::uint8_t kNotice = 0x2F;
constexpr std::uint8_t kDialog = 0x5F;
constexpr int kEsc = keys::kEsc;
constexpr int kEnter = keys::kEnter;
constexpr int kRightButton = keys::kMouseRightButton;

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The 6-line label of a card made by MakeNamedCards.
std::string SmallLabel(const std::string& n) {
  return Lines({n + " L" + n, "C" + n, "A" + n, "CITY" + n + " ST  12345", "", ""});
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

class PrintJobs : public PrintTest {};

TEST_F(PrintJobs, LabelsOfTheTaggedCardsInACopiesRunLeaveTheCardFileAsItWas) {
  MakeNamedCards({"B", "A", "C"}, true);
  const auto before = CardFileBytes();
  OpenPrint('a');
  TaggedCardsSortedBy(1);
  Press({'y', '3', keys::kEnter});
  ToFile("labels.txt");
  Press({keys::kEnter});  // "File created"
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  // Last-name order, each card three times before the next.
  std::string want;
  for (const std::string n : {"A", "B", "C"}) want += SmallLabel(n) + SmallLabel(n) + SmallLabel(n);
  EXPECT_EQ(Output("labels.txt"), want);
  ExpectWindowSeen({20, 9, 60, 15}, 11, "File created", kNotice);
  ExpectWindowSeen({19, 9, 61, 15}, 11, "3 Envelope(s) prepared.", kDialog);
  EXPECT_EQ(CardFileBytes(), before);
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
}

TEST_F(PrintJobs, ShippingLabelCarriesTheReturnAddressOfAnEarlierJob) {
  MakeNamedCards({"A"}, false);
  OpenPrint('c');
  Press({'y', 'y', 'y'});  // current card, company, a return address
  for (const char* line : {"me", "1 my road", "", "my town"}) {
    Type(line);
    Press({keys::kEnter});
  }
  Press({'y', keys::kEnter});  // correct; one copy
  ToFile("first.txt");
  Press({keys::kEnter});
  OpenPrint('c');
  Press({'y', 'y', 'n', keys::kEnter});  // no return address this time
  ToFile("second.txt");
  Press({keys::kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  const std::string want =
      Lines({"  FROM: ", std::string(19, ' ') + "ME", std::string(15, ' ') + "1 MY ROAD",
             std::string(20, ' '), std::string(16, ' ') + "MY TOWN", "", "", "", "  TO: ", "", "   A LA",
             "   CA", "   AA", "   CITYA ST  12345", "", "", "", ""});
  EXPECT_EQ(Output("first.txt"), want);
  EXPECT_EQ(Output("second.txt"), want);
  ExpectWindowSeen({10, 9, 70, 16}, 12, "1 MY ROAD", kNotice);  // the preview
}

TEST_F(PrintJobs, AddressBookOfSevenCardsFillsTwoPages) {
  MakeNamedCards({"A", "B", "C", "D", "E", "F", "G"}, true);
  OpenPrint('g');
  Press({keys::kEnter});  // by last name
  Type("friends");
  Press({keys::kEnter});
  ToFile("book.txt");
  Press({keys::kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  const std::string book = Output("book.txt");
  const std::string header =
      Lines({std::string(32, ' ') + "Cardello", "", std::string(36, ' ') + "FRIENDS", ""});
  const std::string page_end = "\x0c\r\n";
  const std::size_t first_end = book.find(page_end);
  ASSERT_NE(first_end, std::string::npos);
  const std::string page1 = book.substr(0, first_end);
  const std::string page2 = book.substr(first_end + page_end.size());
  EXPECT_EQ(page1.substr(0, header.size()), header);
  EXPECT_EQ(Count(page1, std::string(80, '-')), 6);
  EXPECT_NE(page1.find("LF, F      Phone# (555)000-1111"), std::string::npos);
  EXPECT_EQ(page2.substr(0, header.size()), header);
  EXPECT_EQ(Count(page2, std::string(80, '-')), 1);
  EXPECT_NE(page2.find("LG, G"), std::string::npos);
  EXPECT_EQ(page2.substr(page2.size() - page_end.size()), page_end);
  EXPECT_EQ(Count(book, "\x0c"), 2);
}

class PhoneBookPages : public PrintTest, public ::testing::WithParamInterface<int> {};

// 55 card lines fill a page; the 56th starts a second one under its own
// header. The last page ends with the form feed and condensed print off.
TEST_P(PhoneBookPages, HoldFiftyFiveCardLinesUnderTheHeader) {
  const int cards = GetParam();
  std::vector<std::string> names;
  for (int i = 0; i < cards; ++i) names.push_back("N" + std::to_string(100 + i));
  MakeNamedCards(names, true);
  OpenPrint('h');
  Press({keys::kEnter, keys::kEnter});  // by last name, no title
  ToFile("phones.txt");
  Press({keys::kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  const std::string header =
      "\x0f" + Lines({"", std::string(59, ' ') + "Cardello", "", std::string(68, ' '), ""});
  const std::string book = Output("phones.txt");
  ASSERT_GE(book.size(), 2u);
  EXPECT_EQ(book.substr(book.size() - 2), "\x0c\x12");
  std::vector<std::string> pages;
  const std::string body = book.substr(0, book.size() - 2);
  for (std::size_t start = 0;;) {
    const std::size_t end = body.find('\x0c', start);
    pages.push_back(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(pages.size(), cards > 55 ? 2u : 1u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_EQ(pages[p].substr(0, header.size()), header);
    EXPECT_EQ(Count(pages[p], "\r\n") - 5, p == 0 ? std::min(cards, 55) : cards - 55);
  }
  const std::string first = "   LN100, N100" + std::string(16, '.') + "  AN100 CITYN100, ST 12345";
  EXPECT_EQ(pages[0].find(first), header.size());
}

INSTANTIATE_TEST_SUITE_P(Cards, PhoneBookPages, ::testing::Values(55, 56));

// A job over the tagged cards when none is tagged: the count reads 1 and
// no form prints; only the phone book writes its page.
struct NothingTagged {
  char job;
  std::vector<int> keys;  // after the job's letter, up to the destination
  std::string output;
};

TEST_F(PrintJobs, NoTaggedCardPrintsNoForm) {
  const std::vector<NothingTagged> cases = {
      {'a', {'n', keys::kEnter, 'y', keys::kEnter}, ""},
      {'g', {keys::kEnter, keys::kEnter}, ""},
      {'h',
       {keys::kEnter, keys::kEnter},
       "\x0f" + Lines({"", std::string(59, ' ') + "Cardello", "", std::string(68, ' '), ""}) + "\x0c\x12"},
      {'j', {'n', 'f', keys::kEnter, keys::kEnter}, ""},
  };
  MakeNamedCards({"A", "B"}, false);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    OpenPrint(cases[i].job);
    for (int key : cases[i].keys) Press({key});
    ToFile("out" + std::to_string(i));
    Press({keys::kEnter});
  }
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Output("out" + std::to_string(i)), cases[i].output) << cases[i].job;
  }
  ExpectWindowSeen({19, 9, 61, 15}, 11, "1 Envelope(s) prepared.", kDialog);
  ExpectWindowSeen({19, 9, 61, 15}, 11, "1 Card(s) prepared.", kDialog);
  ExpectWindowSeen({19, 9, 61, 15}, 11, "1 Index Card(s) prepared.", kDialog);
}

TEST_F(PrintJobs, CurrentCardOnlyWithNoCardShownPrintsNothing) {
  // An empty card file: the menu opens at once, on Add.
  Press({keys::kRight, keys::kRight, keys::kRight, 'a'});
  Press({'y', 'y', keys::kEnter});
  ToFile("empty.txt");
  Press({keys::kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_TRUE(OutputExists("empty.txt"));
  EXPECT_EQ(Output("empty.txt"), "");
}

TEST_F(PrintJobs, SortingByCompanyPutsCardsWithoutACompanyFirst) {
  MakeFullCards({{"A", "LA", "ZED CO", "", "", "", "", "", "", "", "", "", "", true},
                 {"B", "LB", "", "", "", "", "", "", "", "", "", "", "", true},
                 {"C", "LC", "ABC CO", "", "", "", "", "", "", "", "", "", "", true},
                 {"D", "LD", "", "", "", "", "", "", "", "", "", "", "", false}});
  OpenPrint('a');
  TaggedCardsSortedBy(2);
  Press({'n', keys::kEnter});
  ToFile("by_company");
  Press({keys::kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  const std::string labels = Output("by_company");
  const std::size_t b = labels.find("B LB"), c = labels.find("C LC"), a = labels.find("A LA");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(b, c);
  EXPECT_LT(c, a);
  EXPECT_EQ(labels.find("D LD"), std::string::npos);  // not tagged
}

// Esc (or the right mouse button) at any question ends the job before a
// form is written; the browser goes on.
struct CancelCase {
  std::string name;
  char job;
  std::vector<int> keys;  // ending with the cancel
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelAtAQuestion : public PrintTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAtAQuestion, WritesNothing) {
  const CancelCase& c = GetParam();
  MakeNamedCards({"A", "B"}, true);
  OpenPrint(c.job);
  for (int key : c.keys) Press({key});
  Then([&] {
    EXPECT_EQ(Text(Centred("Browse Mode"), 6, 11), "Browse Mode");
    EXPECT_EQ(print::Printing().job.output.IsOpen(), false);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_FALSE(OutputExists("REPORT.TXT"));
  EXPECT_EQ(ReadBytes(Device()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Questions, CancelAtAQuestion,
    ::testing::Values(CancelCase{"CurrentCardOnly", 'a', {kEsc}}, CancelCase{"SortOrder", 'a', {'n', kEsc}},
                      CancelCase{"IncludeCompany", 'a', {'y', kRightButton}},
                      CancelCase{"Copies", 'a', {'y', 'y', kEsc}},
                      CancelCase{"Destination", 'a', {'y', 'y', kEnter, kEsc}},
                      CancelCase{"Port", 'a', {'y', 'y', kEnter, 'p', kEsc}},
                      CancelCase{"FileName", 'a', {'y', 'y', kEnter, 'f', kEsc}},
                      CancelCase{"SendingNotice", 'a', {'y', 'y', kEnter, 'f', kEnter, kEsc}},
                      CancelCase{"AlignLabels", 'a', {'y', 'y', kEnter, 'p', '1', kEsc}},
                      CancelCase{"ReturnAddressQuestion", 'c', {'y', 'y', kEsc}},
                      CancelCase{"FourthReturnLine", 'c', {'y', 'y', 'y', kEnter, kEnter, kEnter, kEsc}},
                      CancelCase{
                          "ReturnAddressConfirm", 'c', {'y', 'y', 'y', kEnter, kEnter, kEnter, kEnter, kEsc}},
                      CancelCase{"Side", 'i', {'y', kEsc}},
                      CancelCase{"PauseBetweenForms", 'd', {'y', kEnter, 'y', 'n', 'p', '1', kEsc}},
                      CancelCase{"AlignEnvelope", 'd', {'y', kEnter, 'y', 'n', 'p', '1', 'y', kEsc}},
                      CancelCase{"AlignPaper", 'g', {kEnter, kEnter, 'p', '1', kEsc}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PrintJobs, EscOnTheFirstThreeReturnLinesKeepsThem) {
  MakeNamedCards({"A"}, false);
  print::Printing().remembered.ReturnAddress = {"OLD 1", "OLD 2", "OLD 3", "OLD 4"};
  OpenPrint('c');
  Press({'y', 'y', 'y', keys::Alt('D')});
  Type("new 1");
  Press({kEsc, keys::Alt('D')});
  Type("new 2");
  Press({kEnter, kEsc, kEnter, 'y', kEnter});
  ToFile("ship");
  Press({kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(print::Printing().remembered.ReturnAddress,
            (print::ReturnLines{"OLD 1", "NEW 2", "OLD 3", "OLD 4"}));
}

TEST(DestinationNotice, NamesTheDriveTheDirectoryOrTheCurrentDirectory) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A:LABELS", "Place Disk in A drive."},     {"b:labels", "Place Disk in B drive."},
      {"SUB/LABELS", "Sending to SUB/LABELS"},    {"SUB\\LABELS", "Sending to SUB\\LABELS"},
      {"LABELS", "Sending to current directory"}, {"\\LABELS", "Sending to current directory"},
  };
  for (const auto& [name, notice] : cases) EXPECT_EQ(print::DestinationNotice(name), notice) << name;
}

TEST_F(PrintJobs, ALongNameShowsItsEndInTheNotice) {
  MakeNamedCards({"A"}, false);
  const std::string name = "reports/for the club/this year/labels of the members.txt";
  const std::string shown = "Sending to ..." + name.substr(name.size() - 35);
  OpenPrint('a');
  Press({'y', 'y', kEnter, 'f', keys::Alt('D')});
  Type(name);
  Press({kEnter});
  Then([&] { ExpectPlaces({{16, 11, shown, kNotice}, {65, 11, "║", kNotice}}, "notice"); });
  Press({kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(PrintJobs, NameWithADriveLetterAsksForTheDiskAndGoesToTheDrivesFolder) {
  MakeNamedCards({"A"}, false);
  std::filesystem::create_directory("floppy");
  ScopedEnv drive_a("CARDELLO_DRIVE_A", "floppy");
  OpenPrint('a');
  Press({'y', 'y', kEnter, 'f', keys::Alt('D')});
  Type("a:\\labels");
  Press({kEnter});
  Then([&] {
    ExpectPlaces({{Centred("Place Disk in A drive."), 11, "Place Disk in A drive.", kNotice}}, "notice");
  });
  Press({kEnter, kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(Output("floppy/labels"), SmallLabel("A"));
  EXPECT_FALSE(OutputExists("a:\\labels"));
}

// A print file that cannot be made is said in a window with the name and
// the reason; the name is asked for again (preset with what was typed), and
// Esc there ends the job with the browser going on.
struct UncreatableFile {
  std::string name;
  std::string typed;
  std::string reason;  // on row 12 of the failure window
  std::function<void()> arrange = [] {};
};

void PrintTo(const UncreatableFile& c, std::ostream* os) { *os << c.name; }

class PrintToUncreatableFile : public PrintTest, public ::testing::WithParamInterface<UncreatableFile> {};

TEST_P(PrintToUncreatableFile, SaysWhyAndAsksAgain) {
  const UncreatableFile& c = GetParam();
  ScopedEnv no_drive_b("CARDELLO_DRIVE_B", nullptr);
  MakeNamedCards({"A"}, false);
  const auto before = CardFileBytes();
  c.arrange();
  OpenPrint('a');
  Press({'y', 'y', kEnter});
  ToFile(c.typed);
  Then([&] {
    ExpectPlaces({{Centred("The file could not be made:"), 10, "The file could not be made:", kAlert},
                  {Centred(c.typed), 11, c.typed, kAlert},
                  {Centred(c.reason), 12, c.reason, kAlert}},
                 "the failure");
  });
  Press({kEnter});  // the entry again, on the name as typed
  Then([&] { EXPECT_EQ(Text(38, 12, static_cast<int>(c.typed.size())), c.typed); });
  Press({keys::Alt('D')});
  Type("good.txt");
  Press({kEnter, kEnter, kEnter});  // the notice; "File created"
  OpenPrint('a');
  Press({'y', 'y', kEnter});
  ToFile(c.typed);
  Press({kEnter, kEsc});  // past the failure; Esc at the entry ends the job
  Then([&] { EXPECT_EQ(Text(Centred("Browse Mode"), 6, 11), "Browse Mode"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(Output("good.txt"), SmallLabel("A"));
  EXPECT_EQ(CardFileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    PrintJobs, PrintToUncreatableFile,
    ::testing::Values(UncreatableFile{"NoFolder", "nodir/labels", "A folder in that name does not exist."},
                      UncreatableFile{"DriveWithoutFolder", "b:labels",
                                      "Drive B: has no folder: set CARDELLO_DRIVE_B."},
                      UncreatableFile{"AFolder", "sub", "That name is a folder, not a file.",
                                      [] { std::filesystem::create_directory("sub"); }},
                      UncreatableFile{"NoPermission", "locked.txt", "You have no permission to write there.",
                                      [] {
                                        platform::InjectFileFault(platform::FileOp::kRewrite, "locked.txt", 1,
                                                                  platform::kDosAccessDenied, true);
                                      }},
                      UncreatableFile{"ReadOnlyDisk", "ro.txt", "The disk is read-only.",
                                      [] {
                                        platform::InjectFileFault(platform::FileOp::kRewrite, "ro.txt", 1,
                                                                  platform::kDosWriteProtected, true);
                                      }}),
    [](const auto& info) { return info.param.name; });

// A file that fills the disk while the labels are written is removed, and
// the window says so; the job ends and nothing says "File created".
TEST_F(PrintJobs, AFileThatCannotBeWrittenIsRemovedAndTheJobEnds) {
  MakeNamedCards({"A", "B", "C"}, true);
  const auto before = CardFileBytes();
  platform::InjectFileFault(platform::FileOp::kWrite, "full.txt", 2, platform::kDosShortWrite);
  OpenPrint('a');
  TaggedCardsSortedBy(1);
  Press({'y', kEnter});
  ToFile("full.txt");
  Then([&] {
    ExpectPlaces({{Centred("The file could not be written:"), 10, "The file could not be written:", kAlert},
                  {Centred("full.txt"), 11, "full.txt", kAlert},
                  {Centred("The disk is full."), 12, "The disk is full.", kAlert},
                  {Centred("The part that was written has been removed."), 13,
                   "The part that was written has been removed.", kAlert}},
                 "the failure");
  });
  Press({kEnter});
  Then([&] { EXPECT_EQ(Text(Centred("Browse Mode"), 6, 11), "Browse Mode"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_FALSE(OutputExists("full.txt"));
  EXPECT_TRUE(FrameWith(Centred("File created"), 11, "File created").rows.empty());
  EXPECT_EQ(CardFileBytes(), before);
}

TEST_F(PrintJobs, FileOfTheCardFileIsNeverPrintedOverAndAnotherNameIsAsked) {
  MakeNamedCards({"A"}, false);
  const auto before = CardFileBytes();
  OpenPrint('a');
  Press({'y', 'y', kEnter});
  ToFile("CARD.DAT");  // the current directory is the program's
  Press({kEnter});     // the refusal; the entry again
  // The journal's name while there is no journal: writing it would make a
  // journal for the next start to play back.
  Press({keys::Alt('D')});
  Type("CARD.JNL");
  Press({kEnter, kEnter, kEnter});  // the name, its notice, the refusal
  Press({keys::Alt('D')});
  Type("card.txt");
  Press({kEnter, kEnter, kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(CardFileBytes(), before);
  EXPECT_FALSE(OutputExists("CARD.JNL"));
  EXPECT_EQ(Output("card.txt"), SmallLabel("A"));
  ExpectWindowSeen({15, 9, 65, 15}, 11, "That file belongs to the card file!", kAlert);
}

TEST_F(PrintJobs, PrinterPortsReachTheirDevicesAndAPortWithoutOneIsAnError) {
  MakeNamedCards({"A"}, false);
  const std::string second = dir_.file("lpt2.dev");
  WriteBytes(second, "");
  OpenPrint('a');
  Press({'y', 'y', kEnter});
  ToPrinter(1);
  Press({kEnter});  // aligned
  OpenPrint('a');
  Press({'y', 'y', kEnter, 'p', keys::kF3});  // LPT3 has no printer
  Press({kEnter});                            // past the alignment prompt
  Press({kEnter});                            // the printer error
  OpenPrint('a');
  Press({'y', 'y', kEnter, 'p', keys::kF2, kEnter});
  Press({keys::kCtrlQ});
  {
    ScopedEnv lpt2("CARDELLO_LPT2", second.c_str());
    EXPECT_EQ(RunScript(), 0);
  }
  EXPECT_EQ(ReadBytes(Device()), SmallLabel("A"));
  EXPECT_EQ(ReadBytes(second), SmallLabel("A"));
  ExpectWindowSeen({20, 9, 60, 15}, 11, "**** Printer ERROR ****", kAlert);
  ExpectWindowSeen({3, 9, 78, 15}, 11, "Align Labels where first line should print", kNotice);
  EXPECT_EQ(print::Printing().remembered.port, 2);
}

TEST_F(PrintJobs, FailedWriteStopsTheJobAfterTheFormsWritten) {
  MakeNamedCards({"A", "B", "C"}, true);
  platform::InjectFileFault(platform::FileOp::kWrite, Device(), 2, platform::kDosDeviceWriteFault);
  OpenPrint('a');
  TaggedCardsSortedBy(1);
  Press({'y', kEnter});
  ToPrinter(1);
  Press({kEnter, kEnter});  // aligned; the printer error
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(ReadBytes(Device()), SmallLabel("A"));
  ExpectWindowSeen({20, 9, 60, 15}, 11, "**** Printer ERROR ****", kAlert);
}

// The printer is checked before every envelope: one that goes away after
// the first stops the job there.
TEST_F(PrintJobs, EnvelopesCheckThePrinterBeforeEveryForm) {
  MakeNamedCards({"A", "B"}, true);
  OpenPrint('d');
  TaggedCardsSortedBy(1);
  Press({kEnter, 'y', 'n'});  // one copy, company, no return address
  ToPrinter(1);
  Press({'y'});  // pause between forms
  Then([&] { ExpectPlaces({{Centred("Envelope 1 of 2"), 23, "Envelope 1 of 2", kNotice}}, "progress"); });
  Press({kEnter});
  Then([&] {
    ExpectPlaces({{Centred("Envelope 2 of 2"), 23, "Envelope 2 of 2", kNotice},
                  {Centred("Align Envelope so top is at printer head"), 3,
                   "Align Envelope so top is at printer head", kNotice}},
                 "second form");
    std::remove(Device().c_str());
  });
  Press({kEnter, kEnter, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectWindowSeen({20, 9, 60, 15}, 11, "**** Printer ERROR ****", kAlert);
}

TEST_F(PrintJobs, PostCardBackFromTheSideQuestion) {
  cardfile::OpenCardFile();
  cardfile::Card& card = cardfile::Store().card;
  card.Clear();
  card.Set(cardfile::CardField::FirstName, "A");
  card.Set(cardfile::CardField::LastName, "LA");
  card.Set(cardfile::BackLines(1), "HELLO");
  card.Set(cardfile::BackLines(11), "BYE");
  cardfile::AddCard();
  storage::FlushAllPages();
  storage::CloseAllFiles();
  ForgetPool();
  OpenPrint('i');
  Press({'y', 'b', kEnter});  // the back, one copy: no company or return address asked
  ToFile("cards");
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  std::vector<std::string> lines(9);
  lines.emplace_back("HELLO");
  lines.resize(lines.size() + 9);
  lines.emplace_back("BYE");
  lines.resize(lines.size() + 4);
  EXPECT_EQ(Output("cards"), Lines(lines));
}

TEST_F(PrintJobs, IndexCardFrontsToAFile) {
  MakeNamedCards({"A"}, false);
  OpenPrint('j');
  Press({'y', 'f', '2', kEnter});  // current card, the front, two copies
  ToFile("index");
  Press({kEnter, keys::kCtrlQ});  // "File created"
  EXPECT_EQ(RunScript(), 0);
  const std::string cards = Output("index");
  EXPECT_EQ(Count(cards, "\r\n"), 36);
  EXPECT_EQ(Count(cards, "Phone# (555)000-1111\r\n"), 2);
  EXPECT_EQ(cards.substr(0, 28), "LA, A" + std::string(19, ' ') + "\r\n\r\n");
}

}  // namespace
}  // namespace printtest
