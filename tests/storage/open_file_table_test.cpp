#include "storage/open_file_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "storage/file_helpers.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage/text_file.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using storage::CloseFile;
using storage::IsFileOpen;
using storage::OpenFileCount;
using storage::OpenUntypedFile;

class OpenFiles : public StorageTest {
 protected:
  static void Touch(const std::string& name, const std::string& text = "") {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Text(const std::string& name) {
    Bytes b = FileBytes(name);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(OpenFiles, TheLeastRecentlyUsedFileOfEitherKindMakesRoom) {
  storage::SetMaxOpenFiles(10);
  storage::TextFile text;
  storage::RewriteTextFile("out.txt", text);  // the oldest
  text.Write("written before the table closed it");
  for (int i = 1; i <= 9; ++i) {
    Touch("f" + std::to_string(i));
    OpenUntypedFile("f" + std::to_string(i));
  }
  EXPECT_EQ(OpenFileCount(), 10);
  Touch("f10");
  // out.txt and f1 to f9 fill the ten places, so f10 pushes out.txt out. Closing it has to write
  // its buffered text first, or the contents check below fails.
  OpenUntypedFile("f10");
  EXPECT_EQ(OpenFileCount(), 10);
  EXPECT_FALSE(IsFileOpen("out.txt"));
  EXPECT_EQ(Text("out.txt"), "written before the table closed it");

  // Using an open file only renews its stamp: f1 is no longer the oldest.
  OpenUntypedFile("f1");
  Touch("f11");
  OpenUntypedFile("f11");
  EXPECT_TRUE(IsFileOpen("f1"));
  EXPECT_FALSE(IsFileOpen("f2"));

  // The text handle goes on working; its file opens again at its end.
  text.WriteLine(", and after");
  // Reopening takes a place like any other open: f3, the oldest once f2 is gone, is closed for it.
  EXPECT_TRUE(IsFileOpen("out.txt"));
  EXPECT_FALSE(IsFileOpen("f3"));
  storage::CloseAllFiles();
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_EQ(Text("out.txt"), "written before the table closed it, and after\r\n");
  // CloseAllFiles ended the handle, so this write neither reopens the file nor adds to its 47
  // bytes: 34, then 11, then CR LF.
  text.Write("dropped");  // closed for good
  EXPECT_FALSE(text.IsOpen());
  EXPECT_EQ(Text("out.txt").size(), 47u);
}

TEST_F(OpenFiles, NamesCompareExactly) {
  storage::SetMaxOpenFiles(10);
  Touch("card.dat");
  Touch("CARD.DAT");
  OpenUntypedFile("card.dat");
  OpenUntypedFile("CARD.DAT");
  EXPECT_EQ(OpenFileCount(), 2);
  CloseFile("Card.dat");  // not open: nothing happens
  EXPECT_EQ(OpenFileCount(), 2);
}

TEST_F(OpenFiles, RewriteClosesAnOpenFileAndEmptiesIt) {
  storage::SetMaxOpenFiles(10);
  Touch("f", "old bytes");
  auto first = OpenUntypedFile("f", 128);
  EXPECT_EQ(first.record_size, 128);
  EXPECT_EQ(OpenUntypedFile("f", 512).record_size, 128);  // kept from the first open
  // Rewriting replaces the entry instead of reusing it, so the new record size holds and the count
  // stays at 1.
  auto again = storage::RewriteUntypedFile("f", 512);
  EXPECT_EQ(again.record_size, 512);
  EXPECT_EQ(OpenFileCount(), 1);
  EXPECT_TRUE(FileBytes("f").empty());
}

TEST_F(OpenFiles, LoweringTheLimitClosesTheOldestFiles) {
  storage::SetMaxOpenFiles(5);
  for (int i = 1; i <= 5; ++i) {
    Touch("f" + std::to_string(i));
    OpenUntypedFile("f" + std::to_string(i));
  }
  // A limit of 0 closes nothing; the limit of 2 then closes f1 to f3, the three opened first.
  storage::SetMaxOpenFiles(0);
  EXPECT_EQ(OpenFileCount(), 5);
  storage::SetMaxOpenFiles(2);
  EXPECT_EQ(OpenFileCount(), 2);
  EXPECT_TRUE(IsFileOpen("f4"));
  EXPECT_TRUE(IsFileOpen("f5"));
}

TEST_F(OpenFiles, TextFilesReadLineByLine) {
  Touch("in.txt", "first\r\nsecond\n\nlast without end");
  storage::SetMaxOpenFiles(2);
  storage::TextFile in;
  storage::OpenTextFile("in.txt", in);
  std::string line;
  ASSERT_TRUE(in.ReadLine(&line));
  EXPECT_EQ(line, "first");

  // Closed to make room, the handle reads on where it stopped.
  Touch("a");
  Touch("b");
  OpenUntypedFile("a");
  OpenUntypedFile("b");
  EXPECT_FALSE(IsFileOpen("in.txt"));
  // The blank line comes back as an empty string, and the last line is returned though nothing
  // ends it.
  std::vector<std::string> rest;
  while (in.ReadLine(&line)) rest.push_back(line);
  EXPECT_EQ(rest, (std::vector<std::string>{"second", "", "last without end"}));
  EXPECT_TRUE(in.AtEnd());

  // CR, LF and CR LF all end a line, also where the input is read in two
  // pieces between the CR and the LF (it comes in 4096 bytes at a time).
  const std::string long_line(4096 - 10, 'x');  // its CR is the first piece's last byte
  // The first 9 bytes and the 4086 x's make 4095, so the CR is byte 4096 and its LF starts the
  // next piece; the pair must still count as one end. LF CR is two ends, hence the empty line
  // before "end".
  Touch("mac.txt", "one\rtwo\r\r" + long_line + "\r\nafter\n\rend\r");
  storage::TextFile mac;
  storage::OpenTextFile("mac.txt", mac);
  std::vector<std::string> lines;
  while (mac.ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", long_line, "after", "", "end"}));

  // A name already in the table only renews its stamp.
  storage::TextFile other;
  // Reading on put in.txt back in the table, and mac.txt then displaced b, not in.txt. The second
  // handle is therefore left unopened.
  storage::OpenTextFile("in.txt", other);
  EXPECT_FALSE(other.IsOpen());
}

TEST_F(OpenFiles, FailuresReportUnderTheRoutineAndStepThatFailed) {
  Touch("f");
  struct Case {
    platform::FileOp op;
    int code;
    std::function<void()> action;
    std::vector<std::string> lines;
  };
  storage::TextFile text;
  const Case cases[] = {
      {platform::FileOp::kAssign, 3, [] { OpenUntypedFile("f"); },
       ReportLines(3, "ASSIGN", "f", "OpenUntypedFile")},
      {platform::FileOp::kRewrite, 5, [] { storage::RewriteUntypedFile("f"); },
       ReportLines(5, "REWRITE", "f", "RewriteUntypedFile")},
      {platform::FileOp::kClose, 6,
       [] {
         OpenUntypedFile("f");
         CloseFile("f");
       },
       ReportLines(6, "CLOSE", "f", "CloseFile")},
      {platform::FileOp::kRewrite, 4, [&] { storage::RewriteTextFile("f", text); },
       ReportLines(4, "REWRITE", "f", "RewriteTextFile")},
      {platform::FileOp::kReset, 5, [&] { storage::OpenTextFile("f", text); },
       ReportLines(5, "RESET", "f", "OpenTextFile")},
      {platform::FileOp::kWrite, 101,
       [&] {
         storage::RewriteTextFile("f", text);
         text.Write("x");
         CloseFile("f");
       },
       ReportLines(101, "CLOSE", "f", "CloseFile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[3]);
    storage::ResetStorageEngine();
    platform::InjectFileFault(c.op, "f", 1, c.code);
    EXPECT_EQ(ExpectReport(c.action), c.lines);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  EXPECT_EQ(ExpectReport([] { OpenUntypedFile("nowhere/f"); }),
            ReportLines(3, "RESET", "nowhere/f", "OpenUntypedFile"));
}

TEST_F(OpenFiles, TheReportRunsTheExitHandlersAndEndsWithCodeZero) {
  bool handler_ran = false;
  platform::SetExitHandler([&] { handler_ran = true; });
  ExpectReport([] { OpenUntypedFile("missing"); });
  EXPECT_TRUE(handler_ran);
}

TEST_F(OpenFiles, TemporaryNamesAreFreshAndBlankPadded) {
  storage::SeedRandom(42);
  std::string first = storage::MakeTempFileName("", ".LRF");
  // Three letters, a number right-aligned in five places and the extension make 12 characters: 42
  // would give "xxx   42.LRF".
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(first.substr(0, 3), "xxx");
  EXPECT_EQ(first.substr(8), ".LRF");
  std::string number = first.substr(3, 5);
  int value = std::stoi(number);
  EXPECT_GE(value, 1);
  EXPECT_LE(value, 65534);
  EXPECT_EQ(number, std::string(5 - std::to_string(value).size(), ' ') + std::to_string(value));

  // The same draw again finds the name taken and draws once more.
  Touch(first);
  storage::SeedRandom(42);
  std::string second = storage::MakeTempFileName("", ".LRF");
  EXPECT_NE(second, first);
  // The directory goes in front unchanged, and taken names are looked for there: the first draw is
  // refused again, and the second is still free because no file was made for it.
  storage::SeedRandom(42);
  EXPECT_EQ(storage::MakeTempFileName(dir_.dir(), ".LRF"), dir_.dir() + second);
}

// A directory where every name is taken ends the search in the report
// instead of drawing for ever; one name left is found.
TEST_F(OpenFiles, TheTemporaryNameSearchEnds) {
  constexpr int kNames = 40;
  for (int n = 2; n <= kNames; ++n) Touch(storage::TempFileName("", n, ".LRF"));
  EXPECT_EQ(storage::MakeTempFileNameWithin("", ".LRF", kNames), "xxx    1.LRF");
  Touch("xxx    1.LRF");
  EXPECT_EQ(ExpectReport([] { storage::MakeTempFileNameWithin("", ".LRF", kNames); }),
            ReportLines(5, "REWRITE", "xxx?????.LRF", "MakeTempFileName"));
}

// What a run that ended early left: its spill files go, nothing else.
TEST_F(OpenFiles, LeftSpillFilesAreRemoved) {
  const std::vector<std::string> spill = {"xxx    1.LRF", "xxx65534.LRF", "xxx  123.LRF"};
  const std::vector<std::string> kept = {"xxx65535.LRF", "xxx00123.LRF",  "xxx  12.LRF",
                                         "yyy  123.LRF", "xxx  123.LRFX", "CARD.DAT"};
  for (const std::string& name : spill) Touch(dir_.file(name));
  for (const std::string& name : kept) Touch(dir_.file(name));
  std::filesystem::create_directory(dir_.file("xxx  124.LRF"));
  storage::SetSpillDirectory(dir_.dir());
  storage::RemoveLeftSpillFiles();
  for (const std::string& name : spill) EXPECT_FALSE(std::filesystem::exists(dir_.file(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir_.file(name))) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("xxx  124.LRF")));
}

// Page files are the program's own: a link or a second name planted in their
// place is refused, not written through; the user's text files are opened
// as named.
TEST_F(OpenFiles, PageFilesAreNeverReachedThroughALink) {
  Touch("victim", "keep");
  std::filesystem::create_symlink("victim", "LINK.NDX");
  std::filesystem::create_hard_link("victim", "SECOND.NDX");
  for (const char* name : {"LINK.NDX", "SECOND.NDX"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExpectReport([&] { OpenUntypedFile(name); }), ReportLines(5, "RESET", name, "OpenUntypedFile"));
    EXPECT_EQ(ExpectReport([&] { storage::RewriteUntypedFile(name); }),
              ReportLines(5, "REWRITE", name, "RewriteUntypedFile"));
  }
  EXPECT_EQ(Text("victim"), "keep");
  storage::TextFile text;
  storage::OpenTextFile("LINK.NDX", text);
  std::string line;
  EXPECT_TRUE(text.ReadLine(&line));
  EXPECT_EQ(line, "keep");
}

// A reader's card file is opened for reading only: its pages read, and
// nothing can be written to it.
TEST_F(OpenFiles, ReadOnlyFilesAreOpenedForReadingOnly) {
  storage::CreatePageFile("R.DAT");
  storage::WritePage("R.DAT", 0, Page(7));
  storage::FlushAllPages();
  storage::CloseAllFiles();
  storage::SetReadOnlyFiles({"R.DAT"});
  PageBytes page{};
  storage::ReadPage("R.DAT", 0, page);
  EXPECT_EQ(page, Page(7));
  EXPECT_EQ(ExpectReport([] { storage::RewriteUntypedFile("R.DAT"); }),
            ReportLines(5, "REWRITE", "R.DAT", "RewriteUntypedFile"));
  storage::WritePage("R.DAT", 0, Page(8));
  const std::vector<std::string> lines = ExpectReport([] { storage::FlushAllPages(); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Catestrophic I/O error --->> 6");  // not open for writing
  EXPECT_EQ(DiskPage("R.DAT", 0), Page(7));
  storage::ResetStorageEngine();  // the set goes with the engine
  storage::WritePage("R.DAT", 0, Page(9));
  storage::FlushAllPages();
  EXPECT_EQ(DiskPage("R.DAT", 0), Page(9));
}

TEST_F(OpenFiles, DeletingAFileForgetsItsPagesUnwritten) {
  storage::CreatePageFile("p");
  EXPECT_TRUE(IsFileOpen("p"));
  EXPECT_TRUE(storage::FileExists("p"));
  storage::DeleteStorageFile("p");
  EXPECT_FALSE(storage::FileExists("p"));
  EXPECT_FALSE(IsFileOpen("p"));
  storage::DeleteStorageFile("p");  // not there: nothing happens
  platform::InjectFileFault(platform::FileOp::kErase, "q", 1, 5);
  Touch("q");
  storage::DeleteStorageFile("q");  // a failed deletion is not reported
  EXPECT_TRUE(storage::FileExists("q"));
  // p is gone, so the one-letter name the pattern finds is q.
  EXPECT_TRUE(storage::FileExists("?"));  // a search: wildcards work
}

}  // namespace
}  // namespace storagetest
