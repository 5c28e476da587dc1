// The backup from the menu: CARD.DAT and NOTEPAD.DAT copied into the folder
// of drive A or B with every change made before, and each way it fails as
// an empty, missing or full diskette did, leaving an earlier backup whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cardfile/card_store.h"
#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "platform/sound.h"
#include "support/card_file_fixture.h"
#include "transfer/dialog_fixture.h"

namespace transfertest {
namespace {

using browsertest::Place;

// What a backup file in a drive's folder holds afterwards.
enum class Copy { kNone, kNew, kEarlier };

struct BackupCase {
  std::string name;
  Keys keys;                // after the menu's Backup, back to Browse Mode
  std::string copies_in;    // the folder the copies land in; empty: none
  Copy card = Copy::kNone;  // card.dat there: as CARD.DAT is at the end, or the earlier backup
  Copy notepad = Copy::kNone;
  bool fails = false;  // "*** Backup Failed! ***" after three warning beeps
  Place seen = {};
  const char* drive_a = "a-disk";  // relative to the test's directory; nullptr: unset
  std::string full = {};           // the copy that fills the diskette (an earlier backup is there)
  platform::FileOp full_at = platform::FileOp::kWrite;
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class Backup : public DialogTest, public ::testing::WithParamInterface<BackupCase> {};

// Blinking, in the alert colours.
const Place kFailed{C("*** Backup Failed! ***"), 11, "*** Backup Failed! ***", 0xCF};
const Place kSaved{C("*** Data Files Saved ***"), 11, "*** Data Files Saved ***", kNotice};

TEST_P(Backup, CopiesBothFilesOrFailsAsADisketteWould) {
  const BackupCase& c = GetParam();
  MakeSampleCards();
  std::filesystem::create_directory(Path("a-disk"));
  std::filesystem::create_directory(Path("b-disk"));
  const std::string a = c.drive_a ? Path(c.drive_a) : std::string();
  const ScopedEnv drive_a("CARDELLO_DRIVE_A", c.drive_a ? a.c_str() : nullptr);
  const ScopedEnv drive_b("CARDELLO_DRIVE_B", Path("b-disk").c_str());
  const std::map<std::string, std::string> earlier = {{"card.dat", "an earlier card.dat"},
                                                      {"notepad.dat", "an earlier notepad.dat"}};
  if (!c.full.empty()) {
    for (const auto& [file, bytes] : earlier) cardfiletest::WriteText(a + "/" + file, bytes);
    // The copy is written beside the backup it replaces.
    platform::InjectFileFault(c.full_at, a + "/" + c.full + ".tmp", 1, 101);
  }
  // Ctrl+T changes the card shown: the change is still in the pool when the
  // backup starts.
  Keys keys = {keys::Alt('U'), 'b'};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  Steps({{keys::kCtrlT}, keys, {keys::kCtrlQ}});
  platform::ClearBeepLog();
  EXPECT_EQ(RunScript(), 0);

  for (const char* folder : {"a-disk", "b-disk"}) {
    SCOPED_TRACE(folder);
    const bool here = c.copies_in == folder;
    std::vector<std::string> left;  // no copy under a name of its own stays behind
    for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want;
    for (const auto& [file, copy, source] :
         {std::tuple{"card.dat", c.card, "CARD.DAT"}, std::tuple{"notepad.dat", c.notepad, "NOTEPAD.DAT"}}) {
      const Copy expected = here ? copy : Copy::kNone;
      if (expected == Copy::kNone) continue;
      want.push_back(file);
      EXPECT_EQ(ReadBytes(Path(folder) + "/" + file),
                expected == Copy::kNew ? ReadBytes(Path(source)) : earlier.at(file))
          << file;
    }
    EXPECT_EQ(left, want);
  }
  if (!c.seen.text.empty()) ExpectSeen({c.seen}, c.name);
  if (c.fails) ExpectSeen({kFailed}, c.name);
  if (c.drive_a != nullptr) {
    const std::string hint = "Set CARDELLO_DRIVE_A to its folder";
    EXPECT_TRUE(FrameWith(C(hint), 12, hint).rows.empty()) << "a drive with a folder needs no hint";
  }
  int warnings = 0;
  for (const platform::BeepRecord& beep : platform::BeepLog()) warnings += beep.hz == 800;
  EXPECT_EQ(warnings, c.fails ? 3 : 0);
}

const Keys kToA = {'a', keys::kEnter, keys::kEnter};

// The card file is saved before its files are copied, and its journal
// emptied, so the files hold the save alone. A save that fails is told in
// its window and nothing is copied; the change stays for the next save.
class BackupSave : public DialogTest {};

TEST_F(BackupSave, ASaveThatFailsIsToldAndNothingIsCopied) {
  MakeSampleCards();
  std::filesystem::create_directory(Path("a-disk"));
  const ScopedEnv drive_a("CARDELLO_DRIVE_A", Path("a-disk").c_str());
  const std::string journal = cardfile::JournalFileName();
  Keys backup = {keys::Alt('U'), 'b'};
  backup.insert(backup.end(), kToA.begin(), kToA.end());
  Press({keys::kCtrlT});
  Then([&] { platform::InjectFileFault(platform::FileOp::kWrite, journal, 1, platform::kDosShortWrite); });
  for (int key : backup) Press({key});
  Then([&] {
    EXPECT_TRUE(std::filesystem::is_empty(Path("a-disk")));
    EXPECT_FALSE(
        FrameWith(C("The cards could not be saved:"), 10, "The cards could not be saved:").rows.empty());
  });
  for (int key : backup) Press({key});
  Then([&] {
    // Saved now, and the copy is the file in place.
    EXPECT_EQ(ReadBytes(Path("a-disk") + "/card.dat"), ReadBytes(Path("CARD.DAT")));
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Utility, Backup,
    ::testing::Values(BackupCase{"KeyAToDriveA",
                                 kToA,
                                 "a-disk",
                                 Copy::kNew,
                                 Copy::kNew,
                                 false,
                                 {C("*** Copying Card.dat to A drive ***"), 12,
                                  "*** Copying Card.dat to A drive ***", kNotice}},
                      BackupCase{"EnterTakesA",
                                 {keys::kEnter, keys::kEnter, keys::kEnter},
                                 "a-disk",
                                 Copy::kNew,
                                 Copy::kNew,
                                 false,
                                 kSaved},
                      BackupCase{"KeyBToDriveB",
                                 {'b', keys::kEnter, keys::kEnter},
                                 "b-disk",
                                 Copy::kNew,
                                 Copy::kNew,
                                 false,
                                 {C("Put disk in drive B and press any key."), 12,
                                  "Put disk in drive B and press any key.", kNotice}},
                      BackupCase{"NoFolderForTheDrive",
                                 kToA,
                                 "",
                                 Copy::kNone,
                                 Copy::kNone,
                                 true,
                                 {C("Set CARDELLO_DRIVE_A to its folder"), 12,
                                  "Set CARDELLO_DRIVE_A to its folder", kAlert},
                                 nullptr},
                      BackupCase{"AMissingFolder", kToA, "", Copy::kNone, Copy::kNone, true, {}, "no-disk"},
                      // The card file's copy fills the diskette: the earlier backup stays
                      // whole, and the note pad is not copied.
                      BackupCase{"FullAtTheCardFile",
                                 kToA,
                                 "a-disk",
                                 Copy::kEarlier,
                                 Copy::kEarlier,
                                 true,
                                 {},
                                 "a-disk",
                                 "card.dat"},
                      // The disk turns out full only as the copy is synced.
                      BackupCase{"FullAtTheCardFilesSync",
                                 kToA,
                                 "a-disk",
                                 Copy::kEarlier,
                                 Copy::kEarlier,
                                 true,
                                 {},
                                 "a-disk",
                                 "card.dat",
                                 platform::FileOp::kSync},
                      // The new card.dat is in place; the earlier note pad stays whole.
                      BackupCase{"FullAtTheNotePad",
                                 kToA,
                                 "a-disk",
                                 Copy::kNew,
                                 Copy::kEarlier,
                                 true,
                                 {C("*** Copying Notepad.dat to A drive ***"), 12,
                                  "*** Copying Notepad.dat to A drive ***", kNotice},
                                 "a-disk",
                                 "notepad.dat"},
                      BackupCase{"EscAtTheDrive", {keys::kEsc}, ""},
                      BackupCase{"EscAtTheDisk", {'a', keys::kEsc}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace transfertest
