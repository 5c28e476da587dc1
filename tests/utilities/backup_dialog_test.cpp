// The backup from the menu: CARD.DAT and NOTEPAD.DAT copied into the folder
// of drive A or B with every change made before, and each way it fails as
// an empty, missing or full diskette did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_fault.h"
#include "platform/sound.h"
#include "transfer/dialog_fixture.h"

namespace transfertest {
namespace {

using browsertest::Place;

struct BackupCase {
  std::string name;
  Keys keys;                   // after the menu's Backup, back to Browse Mode
  std::string copies_in;       // the folder the copies land in; empty: none
  bool card_copied = false;    // card.dat there, whole, as CARD.DAT is at the end
  bool notepad_there = false;  // notepad.dat there (whole unless the backup failed)
  bool fails = false;          // "*** Backup Failed! ***" after three warning beeps
  Place seen = {};
  const char* drive_a = "a-disk";  // relative to the test's directory; nullptr: unset
  std::string full = {};           // the copy that fills the diskette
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
  if (!c.full.empty()) {
    platform::InjectFileFault(platform::FileOp::kWrite, a + "/" + c.full, 1, 101);
  }
  // Ctrl+T changes the card shown: the change is still in the pool when the
  // backup starts.
  Keys keys = {keys::Alt('U'), 'b'};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  Steps({{keys::kCtrlT}, keys, {keys::kCtrlQ}});
  platform::ClearBeepLog();
  EXPECT_EQ(RunScript(), 0);

  for (const char* folder : {"a-disk", "b-disk"}) {
    const bool here = c.copies_in == folder;
    const std::string card = Path(folder) + "/card.dat";
    const std::string notepad = Path(folder) + "/notepad.dat";
    EXPECT_EQ(here && c.card_copied,
              std::filesystem::exists(card) && ReadBytes(card) == ReadBytes(Path("CARD.DAT")))
        << folder;
    EXPECT_EQ(here && c.notepad_there, std::filesystem::exists(notepad)) << folder;
    if (here && c.notepad_there && !c.fails) {
      EXPECT_EQ(ReadBytes(notepad), ReadBytes(Path("NOTEPAD.DAT")));
    }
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

INSTANTIATE_TEST_SUITE_P(
    Utility, Backup,
    ::testing::Values(
        BackupCase{
            "KeyAToDriveA",
            kToA,
            "a-disk",
            true,
            true,
            false,
            {C("*** Copying Card.dat to A drive ***"), 12, "*** Copying Card.dat to A drive ***", kNotice}},
        BackupCase{
            "EnterTakesA", {keys::kEnter, keys::kEnter, keys::kEnter}, "a-disk", true, true, false, kSaved},
        BackupCase{"KeyBToDriveB",
                   {'b', keys::kEnter, keys::kEnter},
                   "b-disk",
                   true,
                   true,
                   false,
                   {C("Put disk in drive B and press any key."), 12, "Put disk in drive B and press any key.",
                    kNotice}},
        BackupCase{
            "NoFolderForTheDrive",
            kToA,
            "",
            false,
            false,
            true,
            {C("Set CARDELLO_DRIVE_A to its folder"), 12, "Set CARDELLO_DRIVE_A to its folder", kAlert},
            nullptr},
        BackupCase{"AMissingFolder", kToA, "", false, false, true, {}, "no-disk"},
        // The card file's copy fills the diskette: the note pad is not copied.
        BackupCase{"FullAtTheCardFile", kToA, "a-disk", false, false, true, {}, "a-disk", "card.dat"},
        // The part of the note pad written stays.
        BackupCase{"FullAtTheNotePad",
                   kToA,
                   "a-disk",
                   true,
                   true,
                   true,
                   {C("*** Copying Notepad.dat to A drive ***"), 12, "*** Copying Notepad.dat to A drive ***",
                    kNotice},
                   "a-disk",
                   "notepad.dat"},
        BackupCase{"EscAtTheDrive", {keys::kEsc}, ""}, BackupCase{"EscAtTheDisk", {'a', keys::kEsc}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace transfertest
