#include "screen/message_window.h"

#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "platform/video.h"
#include "screen/colours.h"

namespace screen {
namespace {

void WriteLines(std::uint8_t attr, std::initializer_list<WindowText> lines) {
  for (const WindowText& line : lines) console::WriteCentred(line.row, line.text, attr);
}

}  // namespace

void OpenMessageWindow(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines) {
  console::OpenWindow(area.x1, area.y1, area.x2, area.y2, console::Border::kDoubleShadow, attr);
  WriteLines(attr, lines);
}

MessageWindow::MessageWindow(const WindowArea& area, std::uint8_t attr,
                             std::initializer_list<WindowText> lines)
    : window_(area.x1, area.y1, area.x2, area.y2, console::Border::kDoubleShadow, attr) {
  WriteLines(attr, lines);
}

WorkNotice::WorkNotice(const WindowArea& area, std::initializer_list<WindowText> lines)
    : window_(area, Colours().notice, lines) {
  platform::Refresh();
}

void ShowTimedMessage(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines) {
  MessageWindow window(area, attr, lines);
  console::TimedWait();
}

void ShowRefusal(const WindowArea& area, std::initializer_list<WindowText> lines) {
  console::ErrorBeep();
  ShowTimedMessage(area, Colours().alert, lines);
}

Answer AskYesNoInWindow(const WindowArea& area, int col, int row, std::string_view question,
                        int warning_beeps) {
  const console::ScopedPromptEndKeys letters({'Y', 'N', 'y', 'n'});
  const MessageWindow window(area, Colours().dialog, {});
  for (int i = 0; i < warning_beeps; ++i) console::ErrorBeep();
  const console::ChoiceResult result = console::AskYesNo(col, row, question, console::kNo);
  if (result.answer == console::kYes) return Answer::kYes;
  if (result.answer == console::kNo) return Answer::kNo;
  return Answer::kCancel;
}

}  // namespace screen
