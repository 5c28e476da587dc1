// Windows as a stack. Opening a window saves every cell it will cover (its
// shadow included), draws its border and clears its inside; closing the top
// window puts the saved cells back, so windows nest and each close restores
// exactly what was there before.
//
// The shadow of a window from (x1,y1) to (x2,y2) is a column of full blocks
// (219) at column x1 - 1 from row y1 + 1 to row y2 + 1, and a row of full
// blocks at row y2 + 1 from column x1 to column x2 - 2, in dark grey on black.
#pragma once

#include <cstdint>

namespace console {

enum class Border {
  kDoubleShadow,    // double line with shadow (most windows)
  kDouble,          // double line without shadow (the menu bar box)
  kSingle,          // single line
  kDoubleVertical,  // double vertical and single horizontal lines
  kNone,            // no border: the window only keeps what it covers
};

constexpr std::uint8_t kShadowChar = 219;
constexpr std::uint8_t kShadowAttr = 0x08;

// Saves the area, draws the border in `attr` and clears the inside in `attr`.
// With kNone the whole rectangle is only saved (nothing is drawn).
void OpenWindow(int x1, int y1, int x2, int y2, Border border, std::uint8_t attr);

// Restores what the top window covered and removes it; no effect when none.
void CloseWindow();

// Number of open windows.
int WindowDepth();

// Closes windows until `depth` remain (for clean-up paths).
void CloseWindowsTo(int depth);

// A window open for the length of a scope: the constructor opens it, and
// Close() or the end of the scope, whichever comes first, closes it together
// with any window still open above it. So every way out of the scope (an
// early return, the end of the program unwinding through it) gives back
// what the window covered.
class ScopedWindow {
 public:
  ScopedWindow(int x1, int y1, int x2, int y2, Border border, std::uint8_t attr);
  ~ScopedWindow() { Close(); }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  void Close();

 private:
  int depth_;  // the windows open below it
  bool open_ = true;
};

// A border drawn without saving anything; with clear_inside the inside is
// cleared in `attr` too.
void DrawBox(int x1, int y1, int x2, int y2, Border border, std::uint8_t attr, bool clear_inside);

}  // namespace console
