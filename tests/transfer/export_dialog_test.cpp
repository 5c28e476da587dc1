// The export from the menu: every window in its place and colours, the file
// it writes (the same bytes as the command line's export), names as typed
// and on a drive's folder, and the ways out that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "dialog_fixture.h"
#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "storage/engine.h"
#include "transfer/export_run.h"

namespace transfertest {
namespace {

using browsertest::Place;

const Keys kOpenExport = {keys::Alt('U'), 'e'};
const Keys kNewName = {keys::Alt('D')};  // empties the file name's field

// The export's lines as the command line writes them, from the files on disk.
std::string BatchExport(transfer::ExportChoice choice, transfer::ExportOrder order) {
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  std::string text;
  transfer::ExportBatch(choice, order, [&text](std::string_view line) { text += line; });
  storage::ResetStorageEngine();
  return text;
}

class ExportDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    MakeSampleCards();
  }
};

struct WindowCase {
  std::string name;
  Keys keys;  // after the menu's Export, up to Ctrl+Q
  std::vector<Place> places;
  bool file_exists = false;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class ExportWindows : public ExportDialog, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ExportWindows, StandWhereAndHowTheyShould) {
  const WindowCase& c = GetParam();
  if (c.file_exists) WriteBytes(Path("CDLDATA.TXT"), "kept");
  Keys keys = kOpenExport;
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  Steps({keys, {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
  ExpectSeen(c.places, c.name);
}

const std::string kAbort = "Press \"ESC\" to Abort or any other key to continue";

INSTANTIATE_TEST_SUITE_P(
    Export, ExportWindows,
    ::testing::Values(WindowCase{"PleaseWaitAndAllOrTagged",
                                 {keys::kEsc},
                                 {CentredAt(12, "Please Wait a Moment.", kNotice),
                                  {23, 12, "Export : ", kDialog},
                                  {32, 12, "(A)ll cards", kHighlight},
                                  {44, 12, "(T)agged cards", kDialog}}},
                      WindowCase{"LocatingAndTheOrder",
                                 {'t', keys::kEsc},
                                 {CentredAt(12, "Locating Cards", kNotice),
                                  {28, 10, "Sort in Order by :   ", kDialog},
                                  {49, 10, "Last Name", kHighlight},
                                  {49, 16, "Note     ", kDialog},
                                  {23, 15, "* Press ESC to Abort *", kDialog}}},
                      WindowCase{"SortingAndTheFileName",
                                 {'a', keys::kEnter, keys::kEsc},
                                 {CentredAt(12, "Sorting Cards", kNotice),
                                  {12, 12, "Enter the File Name: ", kDialog},
                                  {33, 12, "CDLDATA.TXT", kInput}}},
                      WindowCase{"DriveNotice",
                                 {'a', keys::kEnter, keys::kEnter, keys::kEsc},
                                 {CentredAt(11, "Sending to current directory", kNotice),
                                  {C(kAbort), 13, kAbort, kNotice}}},
                      WindowCase{"OverwriteQuestion",
                                 {'a', keys::kEnter, keys::kEnter, keys::kEnter, keys::kEsc},
                                 {CentredAt(11, "File already Exists", kDialog),
                                  {28, 13, "Overwrite it ? ", kDialog},
                                  {43, 13, "(Y)es", kDialog},
                                  {49, 13, "(N)o", kHighlight}},
                                 true},
                      WindowCase{
                          "WritingAndComplete",
                          {'a', keys::kEnter, keys::kEnter, keys::kEnter, keys::kEnter},
                          {CentredAt(11, "Writing to File", kNotice), CentredAt(13, "Please Wait", kNotice),
                           CentredAt(11, "Export Complete", kNotice),
                           CentredAt(13, "Press any key to continue.", kNotice)}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ExportDialog, TaggedCardsByCompanyIntoAFolderOfSmallLettersAsTheCommandLineWritesThem) {
  std::filesystem::create_directory(Path("out"));
  const std::map<std::string, std::string> before = CardFileBytes();
  Steps({kOpenExport,
         {'t', keys::kDown, keys::kEnter},
         kNewName,
         Typed("  out/Tagged Cards.csv  "),
         {keys::kEnter},
         {keys::kEnter},
         {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
  // Blanks around the name go; blanks inside and letter case stay.
  const std::string written = ReadBytes(Path("out/Tagged Cards.csv"));
  EXPECT_EQ(written, BatchExport(transfer::ExportChoice::kTaggedCards, transfer::ExportOrder::kCompany));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
  EXPECT_EQ(CardFileBytes(), before);  // the export only reads the card file
}

TEST_F(ExportDialog, ANameOnDriveAGoesToItsFolder) {
  std::filesystem::create_directory(Path("floppy"));
  const ScopedEnv drive("CARDELLO_DRIVE_A", Path("floppy").c_str());
  Steps({kOpenExport, {'a', keys::kEnter}, kNewName, Typed("a:\\Cards.TXT")});
  Then([&] { EXPECT_EQ(Text(C("Place Disk in A drive."), 11, 22), "Place Disk in A drive."); });
  Steps({{keys::kEnter}, {keys::kEnter}, {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(ReadBytes(Path("floppy/Cards.TXT")),
            BatchExport(transfer::ExportChoice::kAllCards, transfer::ExportOrder::kLastName));
}

// A name that cannot be made is said with its reason and asked for again;
// Esc there ends the export. A file that cannot be written to its end is
// removed, and the window says so. The card file stays as it was.
TEST_F(ExportDialog, AFileThatCannotBeMadeOrWrittenIsSaidAndTheBrowserGoesOn) {
  const ScopedEnv drive("CARDELLO_DRIVE_B", nullptr);
  const std::map<std::string, std::string> before = CardFileBytes();
  const auto failure = [](std::string_view what, std::string_view name, std::string_view reason) {
    return std::vector<Place>{{C(what), 10, std::string(what), kAlert},
                              {C(name), 11, std::string(name), kAlert},
                              {C(reason), 12, std::string(reason), kAlert}};
  };
  Steps({kOpenExport, {'a', keys::kEnter}, kNewName, Typed("B:Cards.txt"), {keys::kEnter}});
  Then([&] {
    ExpectPlaces(failure("The file could not be made:", "B:Cards.txt",
                         "Drive B: has no folder: set CARDELLO_DRIVE_B."),
                 "no drive folder");
  });
  Steps({{keys::kEnter}});  // the entry again, on the name typed
  Then([&] { EXPECT_EQ(Text(33, 12, 11), "B:Cards.txt"); });
  Steps({kNewName, Typed("nodir/cards.txt"), {keys::kEnter}});
  Then([&] {
    ExpectPlaces(
        failure("The file could not be made:", "nodir/cards.txt", "A folder in that name does not exist."),
        "no folder");
  });
  Steps({{keys::kEnter}, {keys::kEsc}});
  Then([&] { EXPECT_EQ(Text(C("Browse Mode"), 6, 11), "Browse Mode"); });

  platform::InjectFileFault(platform::FileOp::kWrite, "full.csv", 1, platform::kDosShortWrite);
  Steps({kOpenExport, {'a', keys::kEnter}, kNewName, Typed("full.csv"), {keys::kEnter}});
  Then([&] {
    std::vector<Place> places = failure("The file could not be written:", "full.csv", "The disk is full.");
    places.push_back({C("The part that was written has been removed."), 13,
                      "The part that was written has been removed.", kAlert});
    ExpectPlaces(places, "disk full");
  });
  Steps({{keys::kEnter}, {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("full.csv")));
  EXPECT_TRUE(FrameWith(C("Export Complete"), 11, "Export Complete").rows.empty());
  EXPECT_EQ(CardFileBytes(), before);
}

struct WayOut {
  std::string name;
  Keys keys;           // after the menu's Export, up to Ctrl+Q
  bool tagged = true;  // the sample cards keep their tags
  Place seen = {};     // a window line on the way, when it has text
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class ExportWaysOut : public DialogTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(ExportWaysOut, WriteNothing) {
  const WayOut& c = GetParam();
  std::vector<searchtest::FullCard> cards = searchtest::SampleCards();
  if (!c.tagged) {
    for (searchtest::FullCard& card : cards) card.tagged = false;
  }
  MakeFullCards(cards);
  WriteBytes(Path("KEPT.TXT"), "kept");
  const std::map<std::string, std::string> before = CardFileBytes();
  Keys keys = kOpenExport;
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  Steps({keys, {keys::kCtrlQ}});
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(ReadBytes(Path("KEPT.TXT")), "kept");
  EXPECT_FALSE(std::filesystem::exists(Path("CDLDATA.TXT")));
  EXPECT_EQ(CardFileBytes(), before);
  if (!c.seen.text.empty()) ExpectSeen({c.seen}, c.name);
}

const Keys kToName = {'a', keys::kEnter, keys::Alt('D')};

Keys NameThen(std::string_view name, std::initializer_list<int> then) {
  Keys keys = kToName;
  for (char ch : name) keys.push_back(static_cast<unsigned char>(ch));
  keys.insert(keys.end(), then);
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Export, ExportWaysOut,
    ::testing::Values(
        WayOut{"EscAtAllOrTagged", {keys::kEsc}}, WayOut{"EscAtTheOrder", {'a', keys::kEsc}},
        WayOut{"NoTaggedCards",
               {'t', keys::kEnter, keys::kEnter},
               false,
               CentredAt(11, "There are no Cards to Export!", kAlert)},
        WayOut{"EscAtTheFileName", {'a', keys::kEnter, keys::kEsc}},
        WayOut{"EscAtTheDriveNotice", {'a', keys::kEnter, keys::kEnter, keys::kEsc}},
        WayOut{"NoToOverwrite", NameThen("KEPT.TXT", {keys::kEnter, keys::kEnter, 'n'})},
        WayOut{"EnterOnNoToOverwrite", NameThen("KEPT.TXT", {keys::kEnter, keys::kEnter, keys::kEnter})},
        // Yes would have been the overwrite's answer; it only ends the refusal,
        // and Esc at the name asked again ends the export.
        WayOut{"AFileOfTheCardFile", NameThen("CARD.DAT", {keys::kEnter, keys::kEnter, 'y', keys::kEsc}),
               true, CentredAt(11, "That file belongs to the card file!", kAlert)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace transfertest
