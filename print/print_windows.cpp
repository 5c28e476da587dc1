#include "print/print_windows.h"

#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/field_editor.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "platform/keys.h"
#include "screen/colours.h"

namespace print {
namespace {

namespace keys = platform::keys;

}  // namespace

Reply AskQuestion(const Question& question, int highlighted, std::initializer_list<int> exit_keys) {
  const std::uint8_t attr = screen::Colours().dialog;
  const WindowArea& a = question.area;
  console::OpenWindow(a.x1, a.y1, a.x2, a.y2, console::Border::kDoubleShadow, attr);
  if (!question.line.empty()) console::WriteCentred(question.line_row, question.line, attr);
  for (int i = 0; i < question.warning_beeps; ++i) console::ErrorBeep();
  const console::ChoiceResult result = console::ChoicePrompt(question.col, question.row, question.prompt,
                                                             question.words, highlighted, exit_keys);
  console::CloseWindow();
  return {console::IsCancelKey(result.key) ? 0 : result.answer, result.key};
}

int AskYesNoQuestion(const Question& question, int highlighted) {
  return AskQuestion(
             question, highlighted,
             {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'Y', 'y', 'N', 'n'})
      .answer;
}

bool NoticeWaits(const WindowArea& area, std::initializer_list<WindowText> lines) {
  screen::OpenMessageWindow(area, screen::Colours().notice, lines);
  const int key = console::WaitForAnyKey();
  console::CloseWindow();
  return !console::IsCancelKey(key);
}

void OpenPictureWindow(const WindowArea& a, std::uint8_t attr) {
  // The window keeps what it covers, the shadow's cells included.
  console::OpenWindow(a.x1 - 1, a.y1, a.x2, a.y2 + 1, console::Border::kNone, attr);
  console::FillArea(a.x1, a.y1, a.x2, a.y2, ' ', attr);
  console::FillArea(a.x1 - 1, a.y1 + 1, a.x1 - 1, a.y2 + 1, console::kShadowChar, console::kShadowAttr);
  console::FillArea(a.x1, a.y2 + 1, a.x2 - 2, a.y2 + 1, console::kShadowChar, console::kShadowAttr);
}

}  // namespace print
