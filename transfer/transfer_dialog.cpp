#include "transfer/transfer_dialog.h"

#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "screen/colours.h"
#include "screen/message_window.h"

namespace transfer {
namespace {

constexpr screen::WindowArea kPleaseWaitArea{20, 10, 60, 14};
constexpr std::string_view kPleaseWaitText = "Please Wait a Moment.";

constexpr screen::WindowArea kFileNameArea{10, 10, 70, 14};
constexpr int kFileNameLength = 35;

}  // namespace

void WhilePleaseWait(const std::function<void()>& work) {
  const screen::WorkNotice notice(kPleaseWaitArea, {{12, kPleaseWaitText}});
  work();
}

std::optional<std::string> AskFileName(std::string_view prompt, std::string_view preset) {
  const screen::MessageWindow window(kFileNameArea, screen::Colours().dialog, {});
  std::string typed(preset);
  console::StringEntry entry;
  entry.col = 12;
  entry.row = 12;
  entry.prompt = prompt;
  entry.capacity = kFileNameLength;
  entry.upper_case = false;
  if (console::IsCancelKey(console::EditString(entry, typed))) return std::nullopt;
  std::string name;
  for (char c : typed) {
    if (c != ' ') name += c;
  }
  return name;
}

}  // namespace transfer
