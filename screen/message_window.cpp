#include "screen/message_window.h"

#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "screen/colours.h"

namespace browser {

void OpenMessageWindow(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines) {
  console::OpenWindow(area.x1, area.y1, area.x2, area.y2, console::Border::kDoubleShadow, attr);
  for (const WindowText& line : lines) console::WriteCentred(line.row, line.text, attr);
}

void ShowTimedMessage(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines) {
  OpenMessageWindow(area, attr, lines);
  console::TimedWait();
  console::CloseWindow();
}

void ShowRefusal(const WindowArea& area, std::initializer_list<WindowText> lines) {
  console::ErrorBeep();
  ShowTimedMessage(area, Colours().alert, lines);
}

Answer AskYesNoInWindow(const WindowArea& area, int col, int row, std::string_view question) {
  const std::initializer_list<int> kLetters = {'Y', 'N', 'y', 'n'};
  console::AddPromptEndKeys(kLetters);
  console::OpenWindow(area.x1, area.y1, area.x2, area.y2, console::Border::kDoubleShadow, Colours().dialog);
  const console::ChoiceResult result = console::AskYesNo(col, row, question, console::kNo);
  console::CloseWindow();
  console::RemovePromptEndKeys(kLetters);
  if (result.answer == console::kYes) return Answer::kYes;
  if (result.answer == console::kNo) return Answer::kNo;
  return Answer::kCancel;
}

}  // namespace browser
