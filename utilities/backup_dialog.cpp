#include "utilities/backup_dialog.h"

#include <optional>
#include <string>

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/field_editor.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "platform/drives.h"
#include "platform/file_copy.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "screen/save_failure.h"
#include "storage/io_report.h"

namespace utilities {
namespace {

namespace keys = platform::keys;
using screen::Colours;
using screen::MessageWindow;
using screen::WindowArea;

constexpr WindowArea kDriveArea{23, 10, 57, 14};
constexpr std::string_view kDrivePrompt = "Back up to What Drive?  ";
constexpr std::string_view kDriveWords = "(A) (B)";

constexpr WindowArea kDiskArea{19, 10, 60, 14};
constexpr WindowArea kCopyArea{20, 10, 60, 14};
constexpr int kCopyRow = 12;
constexpr WindowArea kEndArea{20, 9, 60, 15};
constexpr std::string_view kContinueText = "press any key to continue";
constexpr int kFailedBeeps = 3;
constexpr std::uint8_t kBlink = 0x80;

constexpr std::string_view kCopyRoutine = "CopyFile";

// Copies one file to the drive; false when the copy failed as a copy to a
// diskette can (no drive, no room, no way to make the target). Any other
// error ends the program through the I/O error report. The copy replaces an
// earlier backup only once it is whole on the drive: a failure leaves that
// one as it was.
bool CopyToDrive(const std::string& source, char drive, std::string_view bare_name) {
  const std::optional<std::string> target =
      platform::HostFileName(std::string(1, drive) + ":\\" + std::string(bare_name));
  if (!target) return false;
  const platform::CopyResult result = platform::ReplaceByCopy(source, *target);
  switch (result.status) {
    case platform::CopyStatus::kCopied:
      return true;
    case platform::CopyStatus::kReadError:
      storage::ReportIoError(kCopyRoutine, source, storage::IoOperation::kRead, result.error);
    case platform::CopyStatus::kWriteError:
      storage::ReportIoError(kCopyRoutine, *target, storage::IoOperation::kWrite, result.error);
    default:
      return false;
  }
}

std::optional<char> AskDrive() {
  const MessageWindow window(kDriveArea, Colours().dialog, {});
  const console::ChoiceResult result = console::ChoicePrompt(
      25, 12, kDrivePrompt, kDriveWords, 1,
      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'A', 'a', 'B', 'b'});
  if (console::IsCancelKey(result.key) || result.answer == 0) return std::nullopt;
  return result.answer == 2 ? 'B' : 'A';
}

// The card file is saved and its files brought up to date first (what they
// hold is what is copied); a save that fails comes back in `failure` and
// nothing is copied.
bool CopyBoth(char drive, storage::SaveFailure& failure) {
  const std::string letter(1, drive);
  const std::uint8_t notice = Colours().notice;
  const screen::WorkNotice window(kCopyArea,
                                  {{kCopyRow, "*** Copying Card.dat to " + letter + " drive ***"}});
  failure = cardfile::SaveCardFileForCopy();
  if (failure) return false;
  if (!CopyToDrive(cardfile::FileName(cardfile::FileId::CardDat), drive, "card.dat")) return false;
  console::ClearRow(kCopyRow, kCopyArea.x1 + 1, kCopyArea.x2 - 1, notice);
  console::WriteCentred(kCopyRow, "*** Copying Notepad.dat to " + letter + " drive ***", notice);
  platform::Refresh();
  return CopyToDrive(cardfile::FileName(cardfile::FileId::NotepadDat), drive, "notepad.dat");
}

}  // namespace

std::string NoDriveFolderText(char drive) {
  return "Set " + std::string(platform::kDriveVariablePrefix) + drive + " to its folder";
}

void BackupDataFiles() {
  const std::optional<char> drive = AskDrive();
  if (!drive) return;
  {
    const MessageWindow window(kDiskArea, Colours().notice,
                               {{12, "Put disk in drive " + std::string(1, *drive) + " and press any key."}});
    if (console::IsCancelKey(console::WaitForAnyKey())) return;
  }
  storage::SaveFailure failure;
  if (CopyBoth(*drive, failure)) {
    const MessageWindow window(kEndArea, Colours().notice, {{11, kBackupSavedText}, {13, kContinueText}});
    console::WaitForAnyKey();
    return;
  }
  if (failure) {
    screen::ShowSaveFailure(failure);
    return;
  }
  const std::uint8_t alert = Colours().alert;
  const MessageWindow window(kEndArea, alert, {{13, kContinueText}});
  for (int i = 0; i < kFailedBeeps; ++i) console::ErrorBeep();
  console::WriteCentred(11, kBackupFailedText, static_cast<std::uint8_t>(alert | kBlink));
  // A drive that stands for no folder fails every time: say what to set.
  if (!platform::DriveFolder(*drive)) console::WriteCentred(12, NoDriveFolderText(*drive), alert);
  console::WaitForAnyKey();
}

}  // namespace utilities
