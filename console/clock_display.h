// The running clock: while the program waits for a key, the time text
// (date_time_text.h) is written at a fixed place in a fixed colour whenever it
// changes. It runs as the key reader's idle hook, so it keeps going under
// every prompt, form and menu; the hook it replaces still runs after it and
// comes back when the clock stops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace console {

struct ClockDisplay {
  bool running = false;
  int col = 68;
  int row = 1;
  std::uint8_t attr = 0x1E;
  std::string shown;               // the text last written
  std::function<void()> previous;  // the idle hook the clock replaced
};

ClockDisplay& Clock();

// Installs the clock at (col,row) in attr; a running clock moves there.
void StartClock(int col, int row, std::uint8_t attr);
// Removes the hook and puts the previous one back; the text stays on screen.
void StopClock();
// Writes the time now if it differs from what was written last.
void UpdateClock();
// Writes the time now whatever was written before (after the row under the
// clock was cleared or redrawn).
void RedrawClock();

}  // namespace console
