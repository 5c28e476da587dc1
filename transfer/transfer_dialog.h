// What the import and the export dialogs share: the notice shown while
// every buffered page is written at their start, and the entry of the file
// name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace transfer {

// "Please Wait a Moment." in a notice while `work` runs.
void WhilePleaseWait(const std::function<void()>& work);

// The file name in a dialog (10,10)-(70,14): `prompt` at (12,12) and an
// entry 35 columns wide starting as `preset`, with room for a real path
// (the text scrolls inside the field). The name is kept as typed (letter
// case and blanks inside count on Linux), without blanks around it; nothing
// after Esc or the right mouse button.
std::optional<std::string> AskFileName(std::string_view prompt, std::string_view preset);

}  // namespace transfer
