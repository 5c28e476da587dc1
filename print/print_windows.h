// The windows of the print jobs: the question dialog over a choice prompt,
// the notice that waits for a key, and the picture window of the forms,
// which has a blank border and a shadow.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "screen/message_window.h"

namespace print {

using screen::WindowArea;
using screen::WindowText;

// A question in a window of the dialog colours: `prompt` at (col,row)
// followed by `words` (a choice prompt's word list), an optional line
// centred on `line_row`, and warning beeps sounded before it is asked.
struct Question {
  WindowArea area;
  int col;
  int row;
  std::string_view prompt;
  std::string_view words;
  std::string line = {};
  int line_row = 0;
  int warning_beeps = 0;
};

struct Reply {
  int answer;  // the word chosen, from 1; 0 for any other end
  int key;     // the key that ended the prompt
};

// Asks with `highlighted` lit first, ending at once on `exit_keys`; the
// window is closed again. The answer is the word chosen by its hot key,
// Enter or the left mouse button; Esc and the right mouse button give 0.
Reply AskQuestion(const Question& question, int highlighted, std::initializer_list<int> exit_keys);
// A yes/no question: exit keys Enter, Esc, the mouse buttons, Y, y, N, n.
int AskYesNoQuestion(const Question& question, int highlighted);

// Opens the window in the notice colours with its lines centred, waits for
// a key and closes it. False when the key was Esc or the right mouse button.
bool NoticeWaits(const WindowArea& area, std::initializer_list<WindowText> lines);

// A window with a blank border and a shadow, cleared in `attr`; closed with
// console::CloseWindow like any other.
void OpenPictureWindow(const WindowArea& area, std::uint8_t attr);

}  // namespace print
