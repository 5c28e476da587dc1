// The browser's message windows: a double-line window with a shadow and
// lines centred on given rows; the timed message that closes by itself; the
// refusal of a command (error beep, then the timed message); the notice of
// work that reads no key while it runs; and the yes/no question asked in a
// window of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/window_stack.h"

namespace screen {

struct WindowText {
  int row;
  std::string_view text;
};

struct WindowArea {
  int x1, y1, x2, y2;
};

// Opens the window in `attr` and writes each line centred on its row; the
// caller closes it (console::CloseWindow).
void OpenMessageWindow(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines);

// The same window for the length of a scope: closed by Close() or when the
// scope ends (console::ScopedWindow).
class MessageWindow {
 public:
  MessageWindow(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines);
  void Close() { window_.Close(); }

 private:
  console::ScopedWindow window_;
};

// A message window in the notice colours that announces work which reads no
// key while it runs (loading, tagging, deleting, closing the files). The
// screen reaches the terminal only when the program waits, so the notice is
// put there at once, before the work starts.
class WorkNotice {
 public:
  WorkNotice(const WindowArea& area, std::initializer_list<WindowText> lines);
  void Close() { window_.Close(); }

 private:
  MessageWindow window_;
};

// Opens the window, waits with the timed wait, closes it.
void ShowTimedMessage(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines);

// A refused command: the error beep and the timed message in the alert
// colours.
void ShowRefusal(const WindowArea& area, std::initializer_list<WindowText> lines);

enum class Answer { kYes, kNo, kCancel };

// Opens the window in the dialog colours, sounds the error beep
// `warning_beeps` times, and asks `question` with "(Y)es (N)o" at (col,row),
// No highlighted at first; the prompts also end on Y, N, y and n meanwhile.
// Y or y is kYes, N or n kNo, Esc or the right mouse button kCancel; Enter or
// the left button take the highlighted choice.
Answer AskYesNoInWindow(const WindowArea& area, int col, int row, std::string_view question,
                        int warning_beeps = 0);

}  // namespace screen
