#include "utilities/screen_trouble_dialog.h"

#include <string_view>

#include "console/choice_prompt.h"
#include "console/text_output.h"
#include "platform/keys.h"
#include "screen/colours.h"
#include "screen/message_window.h"

namespace utilities {
namespace {

namespace keys = platform::keys;

struct TroubleQuestion {
  screen::WindowArea area;
  int col;
  int row;
  std::string_view text;
};

constexpr TroubleQuestion kSnow{{17, 10, 63, 14}, 18, 12, "Do you see \"Snow\" on the screen? : "};
constexpr TroubleQuestion kFlicker{{14, 10, 66, 14}, 15, 12, "Does the screen Flicker when Scrolling? :"};

// True for Yes; No, Esc and the right mouse button are No.
bool AnsweredYes(const TroubleQuestion& question) {
  const screen::MessageWindow window(question.area, screen::Colours().dialog, {});
  const console::ChoiceResult result = console::ChoicePrompt(
      question.col, question.row, question.text, console::kYesNoWords, console::kNo,
      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'Y', 'y', 'N', 'n'});
  return result.answer == console::kYes;
}

}  // namespace

void ScreenTrouble() {
  console::SetSnowChecking(AnsweredYes(kSnow));
  console::SetDirectVideo(!AnsweredYes(kFlicker));
}

}  // namespace utilities
