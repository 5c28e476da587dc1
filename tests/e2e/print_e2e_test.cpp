// Printing and exporting as a user meets them in the real program: labels of
// the tagged cards chosen from the Print menu, two of each, to a file in a
// sub-folder, compared byte for byte; output files that cannot be made or
// written said in a window while the program goes on. The card file is left
// as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Every file of the card file's directory and its bytes.
std::map<std::string, std::string> DirBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> bytes;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) bytes[entry.path().filename().string()] = Bytes(entry.path());
  }
  return bytes;
}

void MakeCardFile(const testsupport::TempDir& dir, const std::vector<Addressee>& cards) {
  std::filesystem::copy_file(kProgram, dir.file("rizo3"));
  cardfile::ProgramFiles().SetProgramDir(dir.dir());
  storage::SetSpillDirectory(dir.dir());
  cardfile::OpenCardFile();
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
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  cardfile::ResetCardStore();
  storage::ResetStorageEngine();
}

TEST(PrintE2e, LabelsOfTheTaggedCardsFromTheMenuToAFile) {
  testsupport::TempDir dir;
  MakeCardFile(dir,
               {
                   {"JOHN", "SMITH", "ACME SOFTWARE", "12 MAIN ST", "SPRINGFIELD", "IL", "627011234", true},
                   {"MARY", "JONES", "", "1 ELM RD", "SPRING VALLEY", "NY", "10977", true},
                   {"ALAN", "BROWN", "PALM CO", "9 PALM DR", "PALM SPRINGS", "CA", "92262", false},
               });
  const std::map<std::string, std::string> before = DirBytes(dir.path());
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
  ASSERT_TRUE(s.WaitForRow(12, "Enter the File Name: REPORT.TXT", 10s)) << s.Dump();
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

// A mount of its own for the program when the test may make one: a full
// disk and a read-only one as small file systems of a private mount
// namespace (gone with the program). Otherwise a folder without write
// permission stands for the read-only disk (root would write it all the
// same: that step is left out then), and there is no full disk to try.
struct Places {
  bool mounts = false;
  bool read_only = false;  // the read-only step can be made
};

Places ChoosePlaces() {
  Places places;
  places.mounts = e2e::RunProcess({"unshare", "-m", "--propagation", "private", "sh", "-c",
                                   "mount -t tmpfs -o size=16k tmpfs /mnt && umount /mnt"})
                      .status == 0;
  places.read_only = places.mounts || ::geteuid() != 0;
  return places;
}

// A print file that cannot be made (no such folder), one on a read-only
// disk, one that fills the disk and one past the session's size limit (the
// program runs under ulimit -f and is not killed for it): each is said with
// its name and reason, the name is asked again or the job ends, the part
// written is gone, the program goes on, and no byte of the card file changes.
TEST(PrintE2e, OutputFilesThatFailAreSaidAndTheProgramGoesOn) {
  const Places places = ChoosePlaces();
  testsupport::TempDir dir;
  MakeCardFile(dir,
               {{"JOHN", "SMITH", "ACME SOFTWARE", "12 MAIN ST", "SPRINGFIELD", "IL", "627011234", true}});
  const std::map<std::string, std::string> before = DirBytes(dir.path());
  for (const char* sub : {"full", "ro", "big"}) std::filesystem::create_directory(dir.path() / sub);
  // 32 KiB in the shell's blocks of 512 bytes: more than any file of the card file.
  std::string start = "ulimit -f 64; ./rizo3 2>stderr.txt";
  if (places.mounts) {
    start = "mount -t tmpfs -o size=16k tmpfs full && mount -t tmpfs -o ro,size=16k tmpfs ro && " + start;
  } else {
    std::filesystem::permissions(dir.path() / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  std::vector<std::string> command = {"sh", "-c",
                                      start +
                                          "; echo \"ended with $?\"; echo \"full: $(ls -A full)\"; echo "
                                          "\"big: $(ls -A big)\"; exec sleep 600"};
  if (places.mounts) command.insert(command.begin(), {"unshare", "-m", "--propagation", "private"});
  e2e::TmuxOptions options;
  options.directory = dir.path().string();
  options.env = {"CUPS_SERVER=/nonexistent/cups.sock"};
  e2e::TmuxSession s(command, options);
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();

  // Labels of the card shown, 999 of them: far more than 16 KiB.
  const auto start_labels = [&](const std::string& name) {
    s.SendKeys({"M-p", "a"});
    ASSERT_TRUE(s.WaitForRow(12, "Print Current Card only? (Y)es (N)o", 10s)) << s.Dump();
    s.SendKeys({"y", "y"});
    ASSERT_TRUE(s.WaitForRow(12, "How many copies of each? 1", 10s)) << s.Dump();
    s.SendText("999");
    s.SendKeys({"Enter", "f", "M-d"});
    s.SendText(name);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Sending to " + name, 10s)) << s.Dump();
    s.SendKeys({"Enter"});
  };
  const auto expect_failure = [&](const std::string& what, const std::string& name,
                                  const std::string& reason) {
    ASSERT_TRUE(s.WaitForRow(10, what, 10s)) << s.Dump();
    EXPECT_TRUE(s.WaitForRow(11, name, 1s)) << s.Dump();
    EXPECT_TRUE(s.WaitForRow(12, reason, 1s)) << s.Dump();
  };

  start_labels("nodir/labels.txt");
  expect_failure("The file could not be made:", "nodir/labels.txt", "A folder in that name does not exist.");
  s.SendKeys({"Enter"});  // the name asked again, as typed
  ASSERT_TRUE(s.WaitForRow(12, "Enter the File Name: nodir/labels.txt", 10s)) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();

  if (places.read_only) {
    start_labels("ro/labels.txt");
    expect_failure("The file could not be made:", "ro/labels.txt",
                   places.mounts ? "The disk is read-only." : "You have no permission to write there.");
    s.SendKeys({"Enter", "Escape"});
    ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
  }

  const auto expect_removed = [&](const std::string& name, const std::string& reason) {
    start_labels(name);
    expect_failure("The file could not be written:", name, reason);
    EXPECT_TRUE(s.WaitForRow(13, "The part that was written has been removed.", 1s)) << s.Dump();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForRow(6, "Browse Mode", 10s)) << s.Dump();
    EXPECT_TRUE(s.WaitForRow(10, "Last Name : SMITH", 10s)) << s.Dump();
  };
  if (places.mounts) expect_removed("full/labels.txt", "The disk is full.");
  expect_removed("big/labels.txt", "The file would pass the size limit of this session (ulimit -f).");

  s.SendKeys({"C-q"});
  ASSERT_TRUE(s.WaitForText("ended with 0", 20s)) << s.Dump();
  // The folders hold nothing: the parts written were removed.
  EXPECT_TRUE(s.WaitUntil(
      [&] {
        const std::vector<std::string> rows = s.Rows();
        return std::find(rows.begin(), rows.end(), "full:") != rows.end() &&
               std::find(rows.begin(), rows.end(), "big:") != rows.end();
      },
      10s))
      << s.Dump();
  for (const auto& [name, bytes] : before) EXPECT_EQ(Bytes(dir.path() / name), bytes) << name;
  if (!places.read_only) GTEST_SKIP() << "no mount namespace and running as root: no read-only folder to try";
}

}  // namespace
