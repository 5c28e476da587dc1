#include "transfer/transfer_dialog.h"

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
  std::string name(preset);
  if (!screen::EnterFileName(kFileNameArea, 12, 12, prompt, kFileNameWidth, name)) return std::nullopt;
  return name;
}

}  // namespace transfer
