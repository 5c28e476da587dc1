// Printing as a user meets it in the real program: labels of the tagged
// cards chosen from the Print menu, two of each, to a file in the current
// directory, compared byte for byte; the card file is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Addressee {
  std::string first, last, company, address, city, state, zip;
  bool tagged;
};

TEST(PrintE2e, LabelsOfTheTaggedCardsFromTheMenuToAFile) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(kProgram, dir.file("rizo3"));
  cardfile::ProgramFiles().SetProgramDir(dir.dir());
  storage::SetSpillDirectory(dir.dir());
  cardfile::OpenCardFile();
  const std::vector<Addressee> cards = {
      {"JOHN", "SMITH", "ACME SOFTWARE", "12 MAIN ST", "SPRINGFIELD", "IL", "627011234", true},
      {"MARY", "JONES", "", "1 ELM RD", "SPRING VALLEY", "NY", "10977", true},
      {"ALAN", "BROWN", "PALM CO", "9 PALM DR", "PALM SPRINGS", "CA", "92262", false},
  };
  cardfile::Card& card = cardfile::Store().card;
  for (const Addressee& a : cards) {
    card.Clear();
    card.Set(CardField::FirstName, a.first);
    card.Set(CardField::LastName, a.last);
    card.Set(CardField::Company, a.company);
    card.Set(CardField::Address1, a.address);
    card.Set(CardField::City, a.city);
    card.Set(CardField::State, a.state);
    card.Set(CardField::Zip, a.zip);
    const std::int32_t record = cardfile::AddCard();
    if (a.tagged) cardfile::SetCardTag(record, "1");
  }
  storage::FlushAllPages();
  storage::CloseAllFiles();
  cardfile::ResetCardStore();
  storage::ResetStorageEngine();
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    before[entry.path().filename().string()] = Bytes(entry.path());
  }
  std::filesystem::create_directories(dir.path() / "reports/mailing");

  e2e::TmuxOptions options;
  options.directory = dir.path().string();
  options.env = {"CUPS_SERVER=/nonexistent/cups.sock"};
  e2e::TmuxSession s({"sh", "-c", "./rizo3 2>stderr.txt; echo \"ended with $?\"; exec sleep 600"}, options);
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();

  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("A) Labels 3 1/2 X 15/16", 10s)) << s.Dump();
  s.SendKeys({"a"});
  ASSERT_TRUE(s.WaitForRow(12, "Print Current Card only? (Y)es (N)o", 10s)) << s.Dump();
  s.SendKeys({"n"});
  ASSERT_TRUE(s.WaitForRow(10, "Sort in Order by :   Last Name", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(12, "Include Company Name? (Y)es (N)o", 10s)) << s.Dump();
  s.SendKeys({"y"});
  ASSERT_TRUE(s.WaitForRow(12, "How many copies of each? 1", 10s)) << s.Dump();
  s.SendKeys({"2", "Enter"});
  ASSERT_TRUE(s.WaitForRow(11, "2 Envelope(s) prepared.", 10s)) << s.Dump();
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitForRow(12, "Enter the File Name: report.txt", 10s)) << s.Dump();
  s.SendKeys({"M-d"});
  s.SendText("reports/mailing/labels.txt");  // longer than the field: it scrolls
  ASSERT_TRUE(s.WaitForRow(12, "Enter the File Name: eports/mailing/labels.txt", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(11, "Sending to reports/mailing/labels.txt", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(11, "File created", 10s)) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
  EXPECT_TRUE(s.WaitForRow(10, "Last Name : BROWN", 10s)) << s.Dump();  // the card shown before
  s.SendKeys({"C-q"});
  ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();

  // JONES before SMITH; JONES has no company, so a filler line for it.
  const std::string jones = "MARY JONES\r\n1 ELM RD\r\nSPRING VALLEY NY  10977\r\n\r\n\r\n\r\n";
  const std::string smith =
      "JOHN SMITH\r\nACME SOFTWARE\r\n12 MAIN ST\r\nSPRINGFIELD IL  62701-1234\r\n\r\n\r\n";
  EXPECT_EQ(Bytes(dir.path() / "reports/mailing/labels.txt"), jones + jones + smith + smith);
  for (const auto& [name, bytes] : before) EXPECT_EQ(Bytes(dir.path() / name), bytes) << name;
}

}  // namespace
