#include "screen/save_failure.h"

#include <sys/resource.h>

#include <cerrno>
#include <string_view>

#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/prompt_settings.h"
#include "console/timed_wait.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "screen/colours.h"
#include "screen/message_window.h"

namespace screen {
namespace {

constexpr WindowArea kFailureArea{5, 8, 76, 16};
constexpr std::string_view kNotSaved = kNotSavedLine;
constexpr std::string_view kKeptLine1 = "Your changes are kept, but they are not on the disk yet.";
constexpr std::string_view kKeptLine2 = "Make room on the disk, then press Ctrl+S to save them.";
constexpr std::string_view kQuitLine1 = "Make room on the disk and answer Yes to save them, or No";
constexpr std::string_view kQuitLine2 = "to quit: the cards stay as they were at their last save.";
constexpr std::string_view kKeyLine = "Press any key to continue";
constexpr std::string_view kSaveAgain = "Save again? ";

constexpr std::string_view kDiskFull = "The disk is full.";
constexpr std::string_view kQuota = "Your disk quota is used up.";
constexpr std::string_view kTooLarge = "A file would pass the size limit of this session (ulimit -f).";
constexpr std::string_view kReadOnly = "The disk is read-only.";
constexpr std::string_view kDenied = "The card file may not be written here.";
constexpr std::string_view kDeviceError = "The disk reported an I/O error.";

// A short write with no reason given: the session's file size limit when one
// is set and a file of the card file's is at it, else a full disk.
bool AtSizeLimit(const std::string& file) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  std::int64_t size = 0;
  return platform::FileLength(file, &size) == 0 && static_cast<std::uint64_t>(size) >= limit.rlim_cur;
}

}  // namespace

std::string SaveFailureReason(const storage::SaveFailure& failure) {
  switch (failure.system_error) {
    case ENOSPC:
      return std::string(kDiskFull);
    case EDQUOT:
      return std::string(kQuota);
    case EFBIG:
      return std::string(kTooLarge);
    case EROFS:
      return std::string(kReadOnly);
    case EIO:
      return std::string(kDeviceError);
    default:
      break;
  }
  switch (failure.code) {
    case platform::kDosShortWrite:
      return std::string(AtSizeLimit(failure.file) ? kTooLarge : kDiskFull);
    case platform::kDosWriteProtected:
      return std::string(kReadOnly);
    case platform::kDosAccessDenied:
      return std::string(kDenied);
    case platform::kDosDeviceWriteFault:
    case platform::kDosDeviceReadFault:
    case platform::kDosHardwareFailure:
      return std::string(kDeviceError);
    default:
      return "The system reported error " + std::to_string(failure.code) + ".";
  }
}

void ShowSaveFailure(const storage::SaveFailure& failure) {
  const std::string reason = SaveFailureReason(failure);
  const MessageWindow window(
      kFailureArea, Colours().alert,
      {{10, kNotSaved}, {11, reason}, {12, kKeptLine1}, {13, kKeptLine2}, {15, kKeyLine}});
  console::ErrorBeep();
  console::WaitForAnyKey();
}

bool AskSaveAgain(const storage::SaveFailure& failure) {
  const std::string reason = SaveFailureReason(failure);
  const MessageWindow window(kFailureArea, Colours().alert,
                             {{10, kNotSaved}, {11, reason}, {12, kQuitLine1}, {13, kQuitLine2}});
  console::ErrorBeep();
  const console::ScopedPromptEndKeys letters({'Y', 'N', 'y', 'n'});
  const int width = static_cast<int>(kSaveAgain.size() + console::kYesNoWords.size());
  const console::ChoiceResult result = console::AskYesNo(40 - width / 2, 15, kSaveAgain, console::kYes);
  return result.answer == console::kYes;
}

}  // namespace screen
