#include "transfer/transfer_dialog.h"

#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "screen/output_file.h"

namespace transfer {
namespace {

constexpr screen::WindowArea kPleaseWaitArea{20, 10, 60, 14};
constexpr std::string_view kPleaseWaitText = "Please Wait a Moment.";

constexpr screen::WindowArea kFileNameArea{10, 10, 70, 14};
constexpr int kFileNameWidth = 35;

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
  entry.capacity = screen::kTypedFileNameLength;
  entry.width = kFileNameWidth;
  entry.upper_case = false;
  if (console::IsCancelKey(console::EditString(entry, typed))) return std::nullopt;
  // A blank inside is part of the name (a Linux name may hold one); blanks
  // around it are not.
  const std::size_t begin = typed.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return typed.substr(begin, typed.find_last_not_of(' ') - begin + 1);
}

}  // namespace transfer
