// cardtool's card-file commands: import, export, list, reindex and verify of
// a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cardfile/card_store.h"
#include "cardtool/card_dir.h"
#include "cardtool_fixture.h"
#include "platform/file_fault.h"
#include "storage/btree_index.h"
#include "storage/byte_order.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"

namespace {

using cardfiletest::CardField;
using cardfiletest::FileText;
using cardfiletest::WriteText;
namespace fs = std::filesystem;

class CardCommands : public cardtooltest::CardtoolTest {
 protected:
  void SetUp() override {
    CardtoolTest::SetUp();
    card_dir_ = dir_.file("cards");
  }

  // Every file below the test directory with its bytes.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      files[entry.path().string()] = entry.is_regular_file() ? FileText(entry.path().string()) : "(dir)";
    }
    return files;
  }

  // Makes a card file in card_dir_ through the card store, then lets `damage`
  // change it behind the store's back; everything is written and closed.
  void MakeCardFile(const std::vector<cardfiletest::Fields>& cards,
                    const std::function<void(const std::vector<std::int32_t>&)>& damage = {}) {
    fs::create_directory(card_dir_);
    cardfile::ProgramFiles().SetProgramDir(card_dir_);
    cardfile::OpenCardFile();
    std::vector<std::int32_t> records;
    for (const cardfiletest::Fields& fields : cards) {
      cardfile::Store().card = cardfiletest::MakeCard(fields);
      records.push_back(cardfile::AddCard());
    }
    if (damage) damage(records);
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::ProgramFiles().SetProgramDir("");
  }

  std::string card_dir_;
};

const std::string kCsv =
    "\"smith\",\"john\",\"acme\",\"1 main "
    "st\",\"\",\"salem\",\"ma\",\"01970-1234\",\"(978)555-1234\",\"golf\",\"\","
    "\"\",\"a\"\r\n"
    "\"adams\",\"ann\",\"\",\"\",\"\",\"boston\",\"ma\",\"02101\",\"\",\"\",\"\",\"\",\"b\"\r\n"
    "\"baker\",\"bob\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

TEST_F(CardCommands, ImportedCardsListExportAndVerify) {
  WriteText("in.csv", kCsv);
  ASSERT_EQ(Run({"import", "in.csv", card_dir_}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "lines read: 3\nhighest record number: 3\n");
  EXPECT_EQ(err_.str(), "");
  // The card file was new: its backup is the empty CARD.DAT it started with.
  const std::string backup = FileText(card_dir_ + "/CARD.BAK");
  EXPECT_EQ(backup.size(), 1536u);

  EXPECT_EQ(Run({"list", card_dir_}), 0);
  EXPECT_EQ(out_.str(), "2\tADAMS\tANN\n3\tBAKER\tBOB\n1\tSMITH\tJOHN\n");

  EXPECT_EQ(Run({"export", card_dir_, "--order", "city"}), 0);
  EXPECT_EQ(
      out_.str(),
      "\"BAKER\",\"BOB\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
      "\"ADAMS\",\"ANN\",\"\",\"\",\"\",\"BOSTON\",\"MA\",\"02101\",\"\",\"\",\"\",\"\",\"B\"\r\n"
      "\"SMITH\",\"JOHN\",\"ACME\",\"1 MAIN ST\",\"\",\"SALEM\",\"MA\",\"01970-1234\",\"(978)555-1234\","
      "\"GOLF\",\"\",\"\",\"A\"\r\n");
  const std::string by_city = out_.str();
  EXPECT_EQ(Run({"export", card_dir_, "-o", "out.csv", "--order", "city"}), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(FileText("out.csv"), by_city);

  EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();
  EXPECT_EQ(OutLines().size(), 17u);
  EXPECT_EQ(OutLines().back(), card_dir_ + "/: 3 cards, each once in every index");

  // A second import adds to the file, backing up what it held.
  const std::string data = FileText(card_dir_ + "/CARD.DAT");
  ASSERT_EQ(Run({"import", "out.csv", card_dir_}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "lines read: 3\nhighest record number: 6\n");
  EXPECT_EQ(FileText(card_dir_ + "/CARD.BAK"), data);
  EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();
}

// cardtool's import is all or nothing: a short line or a line too long
// after good ones leaves every file of the card file as it was, and the
// message names the line.
TEST_F(CardCommands, AShortLineOrALineTooLongImportsNothingAndNamesTheLine) {
  const std::string good =
      "\"one\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
      "\"two\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  const struct {
    std::string third_line, message;
  } cases[] = {
      {"\"three\"\r\n", "You chose more fields than are in the import file!"},
      {"\"" + std::string(70000, 'x') + "\"\r\n",
       "A line of the import file is too long! (more than 65535 characters)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::filesystem::remove_all(card_dir_);
    MakeCardFile({{{CardField::LastName, "ADAMS"}}});
    const std::map<std::string, std::string> before = Tree();
    const std::string data = FileText(card_dir_ + "/CARD.DAT");
    WriteText("in.csv", good + c.third_line);
    EXPECT_EQ(Run({"import", "in.csv", card_dir_}), 1);
    EXPECT_EQ(err_.str(), "cardtool: in.csv: line 3: " + c.message + "\ncardtool: " + card_dir_ +
                              ": nothing was imported, the card file is as it was"
                              " (CARD.BAK holds its copy)\n");
    EXPECT_EQ(out_.str(), "");

    std::map<std::string, std::string> after = Tree();
    EXPECT_EQ(after[card_dir_ + "/CARD.BAK"], data);  // the backup made first stays
    after.erase(card_dir_ + "/CARD.BAK");
    after.erase(dir_.file("in.csv"));
    std::map<std::string, std::string> want = before;
    want.erase(dir_.file("in.csv"));
    EXPECT_EQ(after, want);  // every file byte for byte, and nothing else beside them

    EXPECT_EQ(Run({"verify", card_dir_}), 0) << out_.str();
    EXPECT_EQ(Run({"list", card_dir_}), 0);
    EXPECT_EQ(out_.str(), "1\tADAMS\t\n");
  }
}

TEST_F(CardCommands, VerifyFindsACardMissingFromAnIndexAndAnEntryForADeletedCard) {
  MakeCardFile({{{CardField::LastName, "ADAMS"}, {CardField::City, "BOSTON"}},
                {{CardField::LastName, "BAKER"}, {CardField::City, "SALEM"}},
                {{CardField::LastName, "CLARK"}}},
               [](const std::vector<std::int32_t>& r) {
                 storage::DeleteKey(cardfile::FileName(cardfile::FileId::CityNdx), r[1], "SALEM");
                 storage::DeleteVarRecord(cardfile::FileName(cardfile::FileId::CardDat), r[2]);  // keys stay
                 storage::InsertKey(cardfile::FileName(cardfile::FileId::StateNdx), r[0], "XX");
               });
  EXPECT_EQ(Run({"verify", card_dir_}), 1);
  std::vector<std::string> faults;
  for (const std::string& line : OutLines()) {
    if (line.find(": ok") == std::string::npos) faults.push_back(line.substr(card_dir_.size() + 1));
  }
  std::vector<std::string> want;
  for (const char* index : {"LNAME", "FNAME", "COMPANY", "CITY", "CODE", "ZIPCODE", "NOTES1", "NOTES2",
                            "NOTES3", "STATE", "PHONE", "ADDR1", "ADDR2", "TAG"}) {
    const std::string name = std::string(index) + ".NDX: ";
    const std::string key = std::string(index) == "LNAME" ? "\"CLARK\""
                            : std::string(index) == "TAG" ? "\"0\""
                                                          : "\"\"";
    want.push_back(name + "an entry under " + key + " for record 3, which holds no card");
    if (std::string(index) == "STATE")
      want.push_back(name + "card 1 is entered under \"XX\", but its field holds \"\"");
    if (std::string(index) == "CITY") want.push_back(name + "card 2 has no entry (its key is \"SALEM\")");
    if (std::string(index) == "STATE") want.push_back(name + "card 1 has 2 entries");
  }
  EXPECT_EQ(faults, want);
}

TEST_F(CardCommands, ExportOfNoChosenCardMakesNoFile) {
  MakeCardFile({{{CardField::LastName, "UNTAGGED"}}});
  EXPECT_EQ(Run({"export", card_dir_, "--tagged", "-o", "out.csv"}), 0);
  EXPECT_EQ(err_.str(), "There are no Cards to Export!\n");
  EXPECT_FALSE(fs::exists("out.csv"));
}

TEST_F(CardCommands, ListShowsNoControlByteOfACard) {
  MakeCardFile({{{CardField::LastName, "A\x1b[2J\tB\x7f"}, {CardField::FirstName, "\xe9t\xe9"}}});
  EXPECT_EQ(Run({"list", card_dir_}), 0);
  EXPECT_EQ(out_.str(), "1\tA?[2J?B?\t\u0398t\u0398\n");  // E9h is a theta in code page 437
}

// On a terminal the card text is code page 437 shown as UTF-8, as in the
// browser, so neither a control byte nor an 8-bit control (9Bh is CSI)
// reaches the terminal; into a file or a pipe the export stays as stored,
// and the list is UTF-8 with a "?" for each control byte.
TEST_F(CardCommands, ATerminalIsShownCardTextAsTheBrowserShowsIt) {
  const std::string last =
      "M\x81LLER\x9b"
      "2J\x1b\x85";
  MakeCardFile({{{CardField::LastName, last}, {CardField::FirstName, "\x8d\x7f\t"}}});
  const std::string last_shown = "M\u00fcLLER\u00a22J\u2190\u00e0";
  const std::string first_shown = "\u00ec\u2302\u25cb";
  const std::string rest = ",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  struct Case {
    std::vector<std::string> words;
    bool terminal;
    std::string out;
  };
  const Case cases[] = {
      {{"export", card_dir_}, false, "\"" + last + "\",\"\x8d\x7f\t\"" + rest},
      {{"export", card_dir_}, true, "\"" + last_shown + "\",\"" + first_shown + "\"" + rest},
      {{"list", card_dir_}, true, "1\t" + last_shown + "\t" + first_shown + "\n"},
      // Into a pipe the names are UTF-8 too, a control byte a "?".
      {{"list", card_dir_}, false, "1\tM\u00fcLLER\u00a22J?\u00e0\t\u00ec??\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.terminal ? " on a terminal" : " into a pipe"));
    std::ostringstream out, err;
    if (c.terminal) cardtool::MarkAsTerminal(out);
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "cardtool");
    EXPECT_EQ(cardtool::RunCardtool(words, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST_F(CardCommands, BadArgumentsExitTwoWithOneLineAndWriteNothing) {
  MakeCardFile({{{CardField::LastName, "KEPT"}}});
  WriteText("in.csv", kCsv);
  WriteText("plain.txt", "just words\nand more words\n");
  WriteText("empty.csv", "");
  fs::create_directory("empty-dir");
  const std::vector<std::vector<std::string>> cases = {
      {"import", "missing.csv", card_dir_},
      {"import", "plain.txt", card_dir_},
      {"import", "empty.csv", "new-dir"},
      {"import", "in.csv", "in.csv"},  // not a directory
      {"import", "in.csv", card_dir_, "--header"},
      {"export", "missing-dir"},
      {"export", card_dir_, "--order", "shoe"},
      {"export", card_dir_, "--tagged", "--tagged"},
      {"export", card_dir_, "-o"},
      {"export", card_dir_, "--encoding", "latin1"},
      {"export", card_dir_, "--vcard", "--encoding", "utf-8"},
      {"export", card_dir_, "-o", "no-dir/out.csv"},
      {"export", "empty-dir"},
      {"list", "missing-dir"},
      {"list", "empty-dir"},
      {"reindex", "missing-dir"},
      {"reindex", "empty-dir"},
      {"verify", "missing-dir/"},
      {"export", card_dir_, "-o", card_dir_ + "/./CARD.DAT"},  // would destroy what it reads
  };
  const auto before = Tree();
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words[0] + " " + words[1] + (words.size() > 2 ? " " + words[2] : ""));
    EXPECT_EQ(Run(words), 2);
    EXPECT_EQ(out_.str(), "");
    const std::string message = err_.str();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1);  // one line
    EXPECT_EQ(Tree(), before);
  }
}

// Only a regular file is imported: a folder, a device or a pipe (which
// would never end, or never start) is refused at once.
TEST_F(CardCommands, AnImportFileThatIsThereButCannotBeReadSaysSo) {
  WriteText("locked.csv", kCsv);
  fs::create_directory("folder.csv");
  ASSERT_EQ(::mkfifo("pipe.csv", 0600), 0);
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"missing.csv", "That file is not found!"},
      {"locked.csv", "That file cannot be read! (DOS error 5)"},  // as when its permissions refuse it
      {"folder.csv", "That file cannot be read!"},
      {"/dev/zero", "That file cannot be read!"},
      {"pipe.csv", "That file cannot be read!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform::ClearFileFaults();
    platform::InjectFileFault(platform::FileOp::kReset, "locked.csv", 1, 5);
    EXPECT_EQ(Run({"import", c.file, card_dir_}), 2);
    EXPECT_EQ(err_.str(), "cardtool: " + c.file + ": " + c.message + "\n");
    EXPECT_FALSE(fs::exists(card_dir_));
  }
  platform::ClearFileFaults();
}

TEST_F(CardCommands, AFileFailureEndsTheCommandWithOne) {
  MakeCardFile({{{CardField::LastName, "KEPT"}}});
  WriteText(card_dir_ + "/LNAME.NDX", std::string(512, '\0'));  // key length 0: a damaged parameter record
  EXPECT_EQ(Run({"list", card_dir_}), 1);
  EXPECT_NE(err_.str().find("Catestrophic I/O error --->> 200"), std::string::npos);
  EXPECT_EQ(err_.str().find("Press any key"), std::string::npos);  // nothing waits for one
  EXPECT_EQ(out_.str(), "");
}

// The spill files of record lists go to the temporary directory; a command
// that the report ends leaves none there.
TEST_F(CardCommands, ADamagedLeafLoopEndsListAndLeavesNoSpillFile) {
  std::vector<cardfiletest::Fields> cards;
  for (int i = 0; i < 200; ++i) cards.push_back({{CardField::LastName, "NAME" + std::to_string(1000 + i)}});
  MakeCardFile(cards);
  const std::string index_file = card_dir_ + "/LNAME.NDX";
  std::string index = FileText(index_file);
  const storage::IndexParams p =
      storage::DecodeIndexParams(std::span(reinterpret_cast<const std::uint8_t*>(index.data()), 512));
  ASSERT_NE(p.first_leaf, p.last_leaf);
  storage::PutI32(reinterpret_cast<std::uint8_t*>(&index[p.last_leaf * 512u + 506]), p.first_leaf);
  WriteText(index_file, index);

  const std::string temp = dir_.file("tmp");
  fs::create_directory(temp);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  const int code = Run({"list", card_dir_});
  old_tmpdir ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");

  EXPECT_EQ(code, 1);
  EXPECT_NE(err_.str().find("Catestrophic I/O error --->> 203"), std::string::npos) << err_.str();
  EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
