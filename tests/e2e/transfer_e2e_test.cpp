// Import, export and the rebuild as a user meets them in the real program:
// every card exported from the menu and imported from the menu into an
// empty card file with the automatic conversion, the longest card included,
// found again and checked by cardtool; a Google Contacts file and a mail
// client's vCard imported from the menu; and an index deleted by hand made
// again from the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "cardtool/cardtool.h"
#include "e2e/tmux_driver.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "support/full_width_card.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using cardfile::CardField;
using Fields = std::map<CardField, std::string>;

const std::string kProgram = RIZO3_PATH;

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Cards stored through the card store in `dir`, numbered 1, 2, ...
void MakeCards(const std::filesystem::path& dir, const std::vector<Fields>& cards) {
  cardfile::ProgramFiles().SetProgramDir(dir.string() + "/");
  storage::SetSpillDirectory(dir.string() + "/");
  cardfile::OpenCardFile();
  for (const Fields& fields : cards) {
    cardfile::Card& card = cardfile::Store().card;
    card.Clear();
    for (const auto& [field, text] : fields) card.Set(field, text);
    cardfile::AddCard();
  }
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  cardfile::ResetCardStore();
  storage::ResetStorageEngine();
}

// The front fields of a card that are not empty.
Fields FrontFields(const cardfile::Card& card) {
  Fields fields;
  for (int f = 0; f < static_cast<int>(CardField::Tag); ++f) {
    const auto field = static_cast<CardField>(f);
    if (!card.Get(field).empty()) fields[field] = card.Get(field);
  }
  return fields;
}

// The front fields of every card of the card file in `dir`, by record number.
std::vector<Fields> StoredCards(const std::filesystem::path& dir) {
  cardfile::ProgramFiles().SetProgramDir(dir.string() + "/");
  std::vector<Fields> cards;
  const std::int32_t last = storage::LastVarRecordNumber(cardfile::FileName(cardfile::FileId::CardDat));
  for (std::int32_t r = 1; r <= last; ++r) {
    cardfile::ReadCard(r);
    cards.push_back(FrontFields(cardfile::Store().card));
  }
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  return cards;
}

int Verify(const std::filesystem::path& dir, std::string& report) {
  std::ostringstream out, err;
  const std::vector<std::string> args = {"cardtool", "verify", dir.string()};
  const int status = cardtool::RunCardtool(args, out, err);
  report = out.str() + err.str();
  storage::ResetStorageEngine();
  return status;
}

std::unique_ptr<e2e::TmuxSession> Start(const std::filesystem::path& dir) {
  e2e::TmuxOptions options;
  options.directory = dir.string();
  return std::make_unique<e2e::TmuxSession>(
      std::vector<std::string>{"sh", "-c", "./rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600"},
      options);
}

TEST(TransferE2e, EveryCardExportedAndImportedIntoAnEmptyCardFileFromTheMenu) {
  testsupport::TempDir root;
  const std::filesystem::path from = root.path() / "from";
  const std::filesystem::path into = root.path() / "into";
  for (const auto& dir : {from, into}) {
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(kProgram, dir / "rizo3");
  }
  const std::vector<Fields> cards = {
      // Every column at its full width: an export line of 381 characters.
      FrontFields(testsupport::LongestExportCard()),
      {{CardField::LastName, "SMITH"}, {CardField::FirstName, "JOHN"}, {CardField::Zip, "01970"}},
      // A card whose bytes would be a control sequence on a terminal.
      {{CardField::LastName, "ADAMS"}, {CardField::FirstName, "ZOE"}, {CardField::Note1, "\x1b[31MRED"}},
  };
  MakeCards(from, cards);
  std::filesystem::create_directory(from / "exports");
  const std::string& longest_first = cards[0].at(CardField::FirstName);
  const std::string& longest_last = cards[0].at(CardField::LastName);

  {
    auto session = Start(from);
    e2e::TmuxSession& s = *session;
    ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
    s.SendKeys({"M-u"});
    ASSERT_TRUE(s.WaitForText("E) Export", 10s)) << s.Dump();
    s.SendKeys({"e"});
    ASSERT_TRUE(s.WaitForText("Export : (A)ll cards (T)agged cards", 10s)) << s.Dump();
    s.SendKeys({"a"});
    ASSERT_TRUE(s.WaitForText("Sort in Order by :   Last Name", 10s)) << s.Dump();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Enter the File Name: CDLDATA.TXT", 10s)) << s.Dump();
    s.SendKeys({"M-d"});
    s.SendText("exports/all cards.csv");  // a sub-folder, small letters, a blank
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Sending to exports/all cards.csv", 10s)) << s.Dump();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Export Complete", 10s)) << s.Dump();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
    s.SendKeys({"C-q"});
    ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();
  }
  const std::string exported = Bytes(from / "exports/all cards.csv");
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 3);
  EXPECT_NE(exported.find(longest_last + "\",\"" + longest_first), std::string::npos);
  // The bytes the command line writes for the same cards.
  {
    std::ostringstream out, err;
    const std::vector<std::string> args = {"cardtool", "export", from.string()};
    EXPECT_EQ(cardtool::RunCardtool(args, out, err), 0) << err.str();
    storage::ResetStorageEngine();
    EXPECT_EQ(exported, out.str());
  }

  {
    auto session = Start(into);
    e2e::TmuxSession& s = *session;
    // A first start: no cards, and the menu open on Add.
    ASSERT_TRUE(s.WaitForText("Data File is Empty", 10s)) << s.Dump();
    s.SendKeys({"Left", "Left"});
    ASSERT_TRUE(s.WaitForText("D) Import", 10s)) << s.Dump();
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitForText("Enter file to Import: ", 10s)) << s.Dump();
    s.SendText("../from/exports/all cards.csv");
    ASSERT_TRUE(s.WaitForText("../from/exports/all cards.csv", 10s)) << s.Dump();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Was this file created by Cardello? (Y/N) Y", 10s)) << s.Dump();
    s.SendKeys({"y"});
    ASSERT_TRUE(s.WaitForText("Your data has been converted.", 10s)) << s.Dump();
    EXPECT_TRUE(s.WaitForText("3 records were processed.", 10s)) << s.Dump();
    s.SendKeys({"Enter"});
    // The rebuild, then the first card of the new browse list.
    ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 20s)) << s.Dump();
    ASSERT_TRUE(s.WaitForRow(10, "Last Name : ADAMS", 10s)) << s.Dump();
    // Its keyword line shows the Esc byte as a glyph; nothing turned red.
    ASSERT_TRUE(s.WaitForText("←[31MRED", 10s)) << s.Dump();
    for (int col = 1; col <= 80; ++col) EXPECT_NE(s.CellAt(col, 17).style.fg, 1) << col;

    // Every card found again by its name.
    for (const auto& [first, last] : std::vector<std::pair<std::string, std::string>>{
             {"JOHN", "SMITH"}, {longest_first, longest_last}, {"ZOE", "ADAMS"}}) {
      s.SendKeys({"M-s"});
      ASSERT_TRUE(s.WaitForText("A) Name", 10s)) << s.Dump();
      s.SendKeys({"a"});
      ASSERT_TRUE(s.WaitForText("First Name: ", 10s)) << s.Dump();
      s.SendText(first);
      s.SendKeys({"Enter"});
      s.SendText(last);
      s.SendKeys({"Enter"});
      ASSERT_TRUE(s.WaitForText("Limit search to Tagged Cards only? (Y)es (N)o", 10s)) << s.Dump();
      s.SendKeys({"n"});
      ASSERT_TRUE(s.WaitForRow(10, "Last Name : " + last, 10s)) << last << "\n" << s.Dump();
      ASSERT_TRUE(s.WaitForRow(9, "First Name: " + first, 10s)) << s.Dump();
      s.SendKeys({"Escape"});
      ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
    }
    s.SendKeys({"C-q"});
    ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();
  }

  std::string report;
  EXPECT_EQ(Verify(into, report), 0) << report;
  // The cards in last-name order, in capitals, Zip and Phone as bare digits.
  const std::vector<Fields> imported = StoredCards(into);
  EXPECT_EQ(imported, (std::vector<Fields>{cards[2], cards[1], cards[0]}));
}

TEST(TransferE2e, OtherAddressBooksFilesFromTheMenu) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(kProgram, dir.file("rizo3"));
  for (const char* sample : {"google_contacts.csv", "mail_client_3_0.vcf"}) {
    std::filesystem::copy_file(std::string(RIZO3_TRANSFER_SAMPLES) + "/" + sample, dir.file(sample));
  }
  auto session = Start(dir.path());
  e2e::TmuxSession& s = *session;
  ASSERT_TRUE(s.WaitForText("Data File is Empty", 10s)) << s.Dump();
  s.SendKeys({"Left", "Left"});
  ASSERT_TRUE(s.WaitForText("D) Import", 10s)) << s.Dump();
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitForText("Enter file to Import: ", 10s)) << s.Dump();
  s.SendText("google_contacts.csv");
  s.SendKeys({"Enter"});
  // The first line names the columns: N to start with, and the mapping
  // screens at what the names say, each name shown.
  ASSERT_TRUE(s.WaitForText("Was this file created by Cardello? (Y/N) N", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("\"First Name\"", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("\"Middle Name\"", 10s)) << s.Dump();
  s.SendKeys({"End", "Enter"});  // Start Conversion: the rest as named
  ASSERT_TRUE(s.WaitForText("3 records were processed.", 10s)) << s.Dump();
  EXPECT_TRUE(s.WaitForText("3 characters as \"?\"", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 20s)) << s.Dump();

  // A vCard file needs no question.
  s.SendKeys({"M-u"});
  ASSERT_TRUE(s.WaitForText("D) Import", 10s)) << s.Dump();
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitForText("Enter file to Import: ", 10s)) << s.Dump();
  s.SendText("mail_client_3_0.vcf");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("1 records were processed.", 10s)) << s.Dump();
  EXPECT_TRUE(s.WaitForText("1 field cut, 1 item left out", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 20s)) << s.Dump();

  // The German card: its mobile on the front as stored, its e-mail on the back.
  s.SendKeys({"M-s"});
  ASSERT_TRUE(s.WaitForText("A) Name", 10s)) << s.Dump();
  s.SendKeys({"a"});
  ASSERT_TRUE(s.WaitForText("First Name: ", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  s.SendText("b\u00e4r");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Limit search to Tagged Cards only? (Y)es (N)o", 10s)) << s.Dump();
  s.SendKeys({"n"});
  ASSERT_TRUE(s.WaitForRow(10, "Last Name : B\u00c4R", 10s)) << s.Dump();
  ASSERT_TRUE(s.WaitForRow(9, "Phone:+491711234567", 10s)) << s.Dump();
  s.SendKeys({"PageDown"});
  ASSERT_TRUE(s.WaitForText("E-mail: juergen.baer@example.de", 10s)) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
  s.SendKeys({"C-q"});
  ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();

  std::string report;
  EXPECT_EQ(Verify(dir.path(), report), 0) << report;
  EXPECT_EQ(StoredCards(dir.path()).size(), 4u);
}

TEST(TransferE2e, AnIndexDeletedByHandIsMadeAgainFromTheMenu) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(kProgram, dir.file("rizo3"));
  MakeCards(dir.path(), {{{CardField::LastName, "SMITH"}, {CardField::FirstName, "JOHN"}},
                         {{CardField::LastName, "JONES"}, {CardField::FirstName, "MARY"}},
                         {{CardField::LastName, "ADAMS"}, {CardField::FirstName, "ZOE"}}});
  std::filesystem::remove(dir.path() / "LNAME.NDX");

  auto session = Start(dir.path());
  e2e::TmuxSession& s = *session;
  ASSERT_TRUE(s.WaitForText("or Index Files are Missing or Corrupt!", 10s)) << s.Dump();
  s.SendKeys({"Left", "Left"});
  ASSERT_TRUE(s.WaitForText("A) Reindex", 10s)) << s.Dump();
  s.SendKeys({"a"});
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 20s)) << s.Dump();
  ASSERT_TRUE(s.WaitForRow(10, "Last Name : ADAMS", 10s)) << s.Dump();
  s.SendKeys({"Down"});
  ASSERT_TRUE(s.WaitForRow(10, "Last Name : JONES", 10s)) << s.Dump();
  s.SendKeys({"Down"});
  ASSERT_TRUE(s.WaitForRow(10, "Last Name : SMITH", 10s)) << s.Dump();
  s.SendKeys({"C-q"});
  ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();

  std::string report;
  EXPECT_EQ(Verify(dir.path(), report), 0) << report;
}

}  // namespace
