#include "console/clock_display.h"

#include <utility>

#include "console/date_time_text.h"
#include "console/screen_write.h"
#include "platform/keyboard.h"

namespace console {
namespace {

ClockDisplay g_clock;

void ClockHook() {
  UpdateClock();
  if (g_clock.previous) g_clock.previous();
}

}  // namespace

ClockDisplay& Clock() { return g_clock; }

void StartClock(int col, int row, std::uint8_t attr) {
  if (!g_clock.running) {
    g_clock.previous = platform::SetIdleHook(ClockHook);
    g_clock.running = true;
  }
  g_clock.col = col;
  g_clock.row = row;
  g_clock.attr = attr;
  g_clock.shown.clear();
}

void StopClock() {
  if (!g_clock.running) return;
  platform::SetIdleHook(std::exchange(g_clock.previous, nullptr));
  g_clock.running = false;
}

void UpdateClock() {
  std::string text = TimeText();
  if (text == g_clock.shown) return;
  // The text is 12 or 13 characters wide; after midnight it shrinks, and the
  // blank keeps the last "." of the longer text from staying behind.
  std::string padded = text;
  if (padded.size() < g_clock.shown.size()) padded.resize(g_clock.shown.size(), ' ');
  WriteText(g_clock.col, g_clock.row, padded, g_clock.attr);
  g_clock.shown = std::move(text);
}

void RedrawClock() {
  g_clock.shown.clear();
  UpdateClock();
}

}  // namespace console
