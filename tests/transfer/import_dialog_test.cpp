// The import from the menu: every window in its place and colours, the
// progress list, the automatic conversion and the mapping into the card file
// with the rebuild after them, and the ways out that add nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "dialog_fixture.h"
#include "platform/file_fault.h"
#include "platform/sound.h"
#include "storage/var_file.h"
#include "transfer/export_line.h"

namespace transfertest {
namespace {

using browsertest::Place;
using cardfile::CardField;

// A line of quoted columns, as the export writes them.
std::string Line(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? ",\"" : "\"") + columns[i] + "\"";
  return line + "\r\n";
}

std::string CardLine(const std::string& last, const std::string& first) {
  return Line({last, first, "acme", "1 main st", "", "salem", "ma", "01970-1234", "(978)555-1234", "golf", "",
               "", "x"});
}

const Keys kOpenImport = {keys::Alt('U'), 'd'};

class ImportDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    MakeSampleCards();
    WriteBytes(Path("GOOD.TXT"), CardLine("\x1b[31mred", "ann") + CardLine("nextone", "bob"));
    WriteBytes(Path("BAD.TXT"), "just words\r\nand more\r\n");
    WriteBytes(Path("SHORT.TXT"), CardLine("one", "a") + CardLine("two", "b") + "\"three\",\"c\"\r\n");
    WriteBytes(Path("HUGE.TXT"), CardLine("one", "a") + "\"" + std::string(70000, 'h') + "\"\r\n");
    std::filesystem::create_directory(Path("SUB"));
  }
};

struct WindowCase {
  std::string name;
  std::vector<Keys> steps;
  std::vector<Place> places;
  bool backup_fails = false;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class ImportWindows : public ImportDialog, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ImportWindows, StandWhereAndHowTheyShould) {
  const WindowCase& c = GetParam();
  if (c.backup_fails) {
    platform::InjectFileFault(platform::FileOp::kRewrite, cardfile::FileName(cardfile::FileId::CardBak), 1,
                              150);
  }
  std::vector<Keys> steps = c.steps;
  steps.push_back({keys::kCtrlQ});
  Steps(steps);
  EXPECT_EQ(RunScript(), 0);
  ExpectSeen(c.places, c.name);
}

const std::string kTooMany = "You chose more fields than are in the import file!";
const std::string kTooLong = "A line of the import file is too long!";
const std::string kLimit = "(more than 65535 characters)";

INSTANTIATE_TEST_SUITE_P(
    Import, ImportWindows,
    ::testing::Values(
        WindowCase{"PleaseWaitAndFilePrompt",
                   {kOpenImport, {keys::kEsc}},
                   {CentredAt(12, "Please Wait a Moment.", kNotice),
                    {4, 4, "║", kScreen},
                    {12, 12, "Enter file to Import: ", kDialog},
                    {34, 12, "···", kInput}}},
        WindowCase{"NotFound",
                   {kOpenImport, Typed("NOSUCH.TXT"), {keys::kEnter}},
                   {CentredAt(11, "That file is not found!", kAlert),
                    CentredAt(13, "Press any key to return", kAlert)}},
        WindowCase{"AFolderCannotBeRead",
                   {kOpenImport, Typed("SUB"), {keys::kEnter}},
                   {CentredAt(11, "That file cannot be read!", kAlert),
                    CentredAt(13, "Press any key to return", kAlert)}},
        WindowCase{"CardelloQuestion",
                   {kOpenImport, Typed("GOOD.TXT"), {keys::kEsc}},
                   {{16, 11, "Was this file created by Cardello? (Y/N) ", kDialog},
                    {57, 11, "Y", kInput},
                    CentredAt(13, "(Y)es will start the Automatic Conversion procedure", kDialog)}},
        WindowCase{"NotCommaDelimited",
                   {kOpenImport, Typed("BAD.TXT"), {'y'}, {keys::kEnter}},
                   {CentredAt(11, "The import file is not a Comma Delimited file!", kAlert),
                    CentredAt(13, "Aborting Import procedure", kAlert)}},
        WindowCase{
            "BackupFailed",
            {kOpenImport, Typed("GOOD.TXT"), {'y'}},
            {CentredAt(12, "Creating Backup file", kNotice), CentredAt(11, "*** Backup failed ***", kAlert),
             CentredAt(13, "Halting program!", kAlert)},
            true},
        WindowCase{"MappingScreen",
                   {kOpenImport, Typed("GOOD.TXT"), {'n'}, {keys::kEsc}, {keys::kEnter}},
                   {CentredAt(4, "Data Import", kScreen),
                    {7, 9, "What is Field # 1 ", kDialog},
                    {7, 10, "of the Import File?", kDialog},
                    {52, 9, "highlight your selection", kScreen},
                    {56, 10, "and press enter", kScreen},
                    {53, 12, "press \"Esc\" to cancel", kScreen},
                    {60, 13, "program", kScreen},
                    {28, 5, "╔", kScreen},
                    {50, 21, "╝", kScreen},
                    {30, 6, "L", 0x5E},  // the bar, its hot letter in yellow
                    {31, 6, "ast Name", 0x5F},
                    {30, 7, "F", 0x1E},
                    {30, 20, "Mobile", 0x1E}}},  // fifteen of the list at a time
        WindowCase{"MappingOfTheNextColumn",
                   {kOpenImport, Typed("GOOD.TXT"), {'n'}, {keys::kEnter}, {keys::kEsc}, {keys::kEnter}},
                   {{7, 9, "What is Field # 2 ", kDialog}}},
        WindowCase{
            "ProgramCanceled",
            {kOpenImport, Typed("GOOD.TXT"), {'n'}, {keys::kEsc}, {keys::kEnter}},
            {CentredAt(11, "Program Canceled", kNotice), CentredAt(13, "press any key to return", kNotice)}},
        WindowCase{"ProgressAndSummary",
                   {kOpenImport, Typed("GOOD.TXT"), {'y'}, {keys::kEnter}},
                   {// The card's bytes are glyphs on the screen, an Esc byte too.
                    {17, 5, "Name    :←[31MRED, ANN ACME", kScreen},
                    {17, 6, "Address :1 MAIN ST ", kScreen},
                    {17, 7, "City,St.:SALEM, MA  01970-1234", kScreen},
                    {17, 8, "Notes 1 :GOLF", kScreen},
                    {17, 11, "Phone   :(978)555-1234   Code: X", kScreen},
                    {15, 4, "╔", kScreen},
                    CentredAt(11, "Please Wait", kNotice),
                    CentredAt(13, "Writing Data to File", kNotice),
                    CentredAt(9, "Your data has been converted.", kNotice),
                    CentredAt(10, " 2 records were processed.", kNotice),
                    CentredAt(11, " There are 9 records in your data file", kNotice),
                    CentredAt(13, "press any key to continue", kNotice),
                    CentredAt(10, "*** Rebuilding Files ***", kNotice)}},
        WindowCase{"AbortOnAShortLine",
                   {kOpenImport, Typed("SHORT.TXT"), {'y'}, {keys::kEnter}},
                   {CentredAt(11, kTooMany, kAlert),
                    CentredAt(13, "Aborting Import Procedure", kAlert),
                    // The list has scrolled: the first card's name line is gone.
                    {17, 5, "Address :1 MAIN ST", kScreen},
                    {17, 18, "Phone   :(978)555-1234   Code: X", kScreen}}},
        WindowCase{"AbortOnALineTooLong",
                   {kOpenImport, Typed("HUGE.TXT"), {'y'}, {keys::kEnter}},
                   {CentredAt(11, kTooLong, kAlert), CentredAt(12, kLimit, kAlert),
                    CentredAt(13, "Aborting Import Procedure", kAlert)}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ImportDialog, AutomaticConversionAddsEveryLineAndTheRebuildIndexesThem) {
  const std::string before = ReadBytes(Path("CARD.DAT"));
  Steps({kOpenImport, Typed("GOOD.TXT"), {'y'}, {keys::kEnter}});  // Enter: the summary
  Then([&] {
    // The card shown before is shown again, and the list walks on from it.
    EXPECT_EQ(ShownLastName(), "ADAMS");
    EXPECT_EQ(Current(), searchtest::kAdamsAnn);
  });
  Press({keys::kDown});
  Then([&] { EXPECT_EQ(Current(), searchtest::kAdamsZoe); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  EXPECT_EQ(ReadBytes(Path("CARD.BAK")), before);
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
  cardfile::OpenCardFile();
  EXPECT_EQ(Entries(cardfile::CardIndex::LName, "NEXTONE"), std::vector<std::int32_t>{9});
  const cardfile::Card red = StoredCard(8);
  EXPECT_EQ(red.Get(CardField::LastName), "\x1b[31MRED");
  EXPECT_EQ(red.Get(CardField::Zip), "019701234");
  EXPECT_EQ(red.Get(CardField::Phone), "9785551234");
  EXPECT_EQ(red.Get(CardField::Tag), "0");
}

TEST_F(ImportDialog, TheMappingReadsTheChosenColumnsOnly) {
  WriteBytes(Path("MAP.TXT"), Line({"last", "skipped", "first", "company"}));
  Steps({kOpenImport,
         Typed("MAP.TXT"),
         {'n'},
         {keys::kEnter},                         // column 1: Last Name
         {keys::kEnd, keys::kUp, keys::kEnter},  // column 2: Not found
         {'f', keys::kEnter},                    // column 3: First Name
         {keys::kEnd, keys::kEnter},             // column 4: Start Conversion
         {keys::kEnter}});                       // the summary
  Then([] {});
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  cardfile::OpenCardFile();
  const cardfile::Card card = StoredCard(8);
  EXPECT_EQ(browsertest::FieldsOf(card),
            (browsertest::Fields{
                {CardField::LastName, "LAST"}, {CardField::FirstName, "FIRST"}, {CardField::Tag, "0"}}));
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
}

TEST_F(ImportDialog, IntoAnEmptyCardFileTheFirstImportedCardIsShown) {
  // A fresh directory: the first start finds no cards and opens the menu
  // on Add; Left twice reaches Utilities.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.is_regular_file() && entry.path().extension() != ".TXT") std::filesystem::remove(entry.path());
  }
  Steps({{keys::kLeft, keys::kLeft, 'd'}, Typed("GOOD.TXT"), {'y'}, {keys::kEnter}});
  Then([&] { EXPECT_EQ(ShownLastName(), "←[31MRED"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
}

TEST_F(ImportDialog, AnAbortKeepsTheCardsBeforeItWithoutARebuild) {
  const std::string lname = ReadBytes(Path("LNAME.NDX"));
  Steps({kOpenImport, Typed("SHORT.TXT"), {'y'}, {keys::kEnter}, {keys::kCtrlQ}});  // Enter: the abort's wait
  EXPECT_EQ(RunScript(), 0);
  EXPECT_EQ(ReadBytes(Path("LNAME.NDX")), lname);
  cardfile::OpenCardFile();
  EXPECT_EQ(storage::LastVarRecordNumber(cardfile::FileName(cardfile::FileId::CardDat)), 9);
  EXPECT_EQ(StoredCard(9).Get(CardField::LastName), "TWO");
}

TEST_F(ImportDialog, AFileEndingInTheDosEndOfFileByteIsImportedAndIndexed) {
  WriteBytes(Path("DOS.TXT"), CardLine("dosline", "d") + "\x1a");
  Steps({kOpenImport, Typed("DOS.TXT"), {'y'}, {keys::kEnter}});
  Then([] {});
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
  cardfile::OpenCardFile();
  EXPECT_EQ(Entries(cardfile::CardIndex::LName, "DOSLINE"), std::vector<std::int32_t>{8});
  EXPECT_EQ(storage::LastVarRecordNumber(cardfile::FileName(cardfile::FileId::CardDat)), 8);
}

TEST_F(ImportDialog, AVCardFileNeedsNoQuestionAndTheSummarySaysWhatWasLeftOut) {
  WriteBytes(Path("CARDS.VCF"),
             "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lef\xc3\xa8vre;H\xc3\xa9l\xc3\xa8ne;;;\r\n"
             "TEL;TYPE=CELL:+33 6 12 34 56 78\r\nEMAIL:h@example.fr\r\nNICKNAME:Lele\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nTEL:1\r\nEND:VCARD\r\n");
  Steps({kOpenImport, Typed("CARDS.VCF"), {keys::kEnter}});  // Enter: the summary
  Then([] {});
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectSeen({{17, 5, "Name    :LEFEVRE, H\u00c9LENE ", kScreen},
              {17, 11, "Phone   :+33612345678   Code: ", kScreen},
              CentredAt(10, " 2 records were processed.", kNotice),
              CentredAt(11, " There are 8 records in your data file", kNotice),
              CentredAt(12, " 1 card skipped, 1 item left out", kNotice),
              CentredAt(10, "*** Rebuilding Files ***", kNotice)},
             "vCard import");
  std::string report;
  EXPECT_EQ(VerifyCardFile(report), 0) << report;
  cardfile::OpenCardFile();
  EXPECT_EQ(Entries(cardfile::CardIndex::LName, "LEFEVRE"), std::vector<std::int32_t>{8});
  EXPECT_EQ(StoredCard(8).Get(cardfile::BackLines(1)), "E-mail: h@example.fr");
}

TEST_F(ImportDialog, AFirstLineOfNamesOpensTheMappingAtWhatTheNamesSay) {
  WriteBytes(Path("GOOGLE.CSV"),
             "\xef\xbb\xbf"
             "First Name,Last Name,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value\r\n"
             "J\xc3\xbcrgen,B\xc3\xa4r,jb@example.de,Mobile,+49 171 1234567\r\n");
  Steps({kOpenImport,
         Typed("GOOGLE.CSV"),
         {keys::kEnter},              // the question stands at N
         {keys::kEnter},              // column 1: First Name, as its name says
         {keys::kEnd, keys::kEnter},  // column 2: Start Conversion, the rest as their names say
         {keys::kEnter}});            // the summary
  Then([] {});
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ExpectSeen({{57, 11, "N", kInput},
              {7, 9, "What is Field # 1 ", kDialog},
              {7, 12, "\"First Name\"", kDialog},
              {30, 7, "F", 0x5E},  // the bar on First Name
              {7, 9, "What is Field # 2 ", kDialog},
              {7, 12, "\"Last Name\" ", kDialog},
              CentredAt(10, " 1 records were processed.", kNotice)},
             "named columns");
  cardfile::OpenCardFile();
  EXPECT_EQ(browsertest::FieldsOf(StoredCard(8)),
            (browsertest::Fields{{CardField::FirstName, "J\x9aRGEN"},
                                 {CardField::LastName, "B\x8eR"},
                                 {CardField::Phone, "+491711234567"},
                                 {CardField::Tag, "0"},
                                 {cardfile::BackLines(1), "E-mail: jb@example.de"}}));
}

struct WayOut {
  std::string name;
  std::vector<Keys> steps;
  int warning_beeps;
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class ImportWaysOut : public ImportDialog, public ::testing::WithParamInterface<WayOut> {};

TEST_P(ImportWaysOut, AddNothingAndIndexNothing) {
  const WayOut& c = GetParam();
  WriteBytes(Path("EMPTY.TXT"), "");
  const ScopedEnv no_drive("CARDELLO_DRIVE_A", nullptr);
  const std::map<std::string, std::string> before = CardFileBytes();
  std::vector<Keys> steps = c.steps;
  steps.push_back({keys::kCtrlQ});
  Steps(steps);
  platform::ClearBeepLog();
  EXPECT_EQ(RunScript(), 0);
  std::map<std::string, std::string> after = CardFileBytes();
  after.erase("CARD.BAK");  // made before the mapping, so Esc there leaves it
  EXPECT_EQ(after, before);
  int warnings = 0;
  for (const platform::BeepRecord& beep : platform::BeepLog()) warnings += beep.hz == 800;
  EXPECT_EQ(warnings, c.warning_beeps);
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportWaysOut,
    ::testing::Values(
        WayOut{"EscAtTheFilePrompt", {kOpenImport, {keys::kEsc}}, 0},
        WayOut{"AFileNotFound", {kOpenImport, Typed("NONE"), {keys::kEnter}}, 1},
        WayOut{"ADriveWithoutAFolder", {kOpenImport, Typed("A:GOOD.TXT"), {keys::kEnter}}, 1},
        WayOut{"ADevice", {kOpenImport, Typed("/dev/zero"), {keys::kEnter}}, 1},
        WayOut{"EscAtTheCardelloQuestion", {kOpenImport, Typed("GOOD.TXT"), {keys::kEsc}}, 0},
        WayOut{"AnEmptyFile", {kOpenImport, Typed("EMPTY.TXT"), {'y'}, {keys::kEnter}}, 1},
        WayOut{"EscInTheMapping", {kOpenImport, Typed("GOOD.TXT"), {'n'}, {keys::kEsc}, {keys::kEnter}}, 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace transfertest
