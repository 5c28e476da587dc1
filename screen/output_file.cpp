#include "screen/output_file.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "cardfile/file_names.h"
#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/field_editor.h"
#include "console/timed_wait.h"
#include "platform/keys.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "storage/file_helpers.h"

namespace screen {
namespace {

namespace keys = platform::keys;

constexpr WindowArea kSendingArea{15, 9, 65, 15};
constexpr std::string_view kSendingAbort = "Press \"ESC\" to Abort or any other key to continue";

constexpr WindowArea kCardFileArea{15, 9, 65, 15};
constexpr std::string_view kCardFileLine1 = "That file belongs to the card file!";
constexpr std::string_view kCardFileLine2 = "Choose another name for the output.";

constexpr WindowArea kOverwriteArea{25, 9, 55, 15};
constexpr std::string_view kFileExists = "File already Exists";
constexpr std::string_view kOverwritePrompt = "Overwrite it ? ";
constexpr int kOverwriteBeeps = 2;

}  // namespace

std::string DestinationNotice(std::string_view typed_name) {
  const std::size_t end = typed_name.find_last_of("\\/:");
  const std::string_view dir =
      end == std::string_view::npos ? std::string_view() : typed_name.substr(0, end + 1);
  if (dir.size() >= 2 && dir[1] == ':' && std::isalpha(static_cast<unsigned char>(dir[0]))) {
    return "Place Disk in " +
           std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0])))) + " drive.";
  }
  std::string_view bare = dir;
  if (!bare.empty() && (bare.back() == '\\' || bare.back() == '/')) bare.remove_suffix(1);
  if (!bare.empty()) return "Sending to " + std::string(typed_name);
  return "Sending to current directory";
}

bool ConfirmDestination(std::string_view typed_name) {
  const MessageWindow window(kSendingArea, Colours().notice,
                             {{11, DestinationNotice(typed_name)}, {13, kSendingAbort}});
  return !console::IsCancelKey(console::WaitForAnyKey());
}

bool IsCardFileFile(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::exists(name, error)) return false;
  for (int id = 0; id < cardfile::kFileCount; ++id) {
    const std::string& own = cardfile::FileName(static_cast<cardfile::FileId>(id));
    if (std::filesystem::equivalent(name, own, error)) return true;
  }
  return false;
}

void RefuseCardFileName() { ShowRefusal(kCardFileArea, {{11, kCardFileLine1}, {13, kCardFileLine2}}); }

bool AskOverwrite() {
  const MessageWindow window(kOverwriteArea, Colours().dialog, {{11, kFileExists}});
  for (int i = 0; i < kOverwriteBeeps; ++i) console::ErrorBeep();
  const console::ChoiceResult result = console::ChoicePrompt(
      28, 13, kOverwritePrompt, console::kYesNoWords, console::kNo,
      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'Y', 'y', 'N', 'n'});
  return !console::IsCancelKey(result.key) && result.answer == console::kYes;
}

bool MayReplaceFile(const std::string& host_name) {
  if (!storage::FileExists(host_name)) return true;
  if (IsCardFileFile(host_name)) {
    RefuseCardFileName();
    return false;
  }
  return AskOverwrite();
}

}  // namespace screen
