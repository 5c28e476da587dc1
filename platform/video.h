// The 80 x 25 text screen as the program sees it.
//
// Every cell holds a character byte in code page 437 and an attribute byte:
// background x 16 + foreground, bit 7 = blink. Columns 1..80 and rows 1..25
// count from the top left. Everything the console draws goes into these cells;
// the current host (terminal or headless) shows them when Refresh() is called
// and whenever the program waits for a key or for time to pass.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct VideoState {
  std::array<Cell, kScreenCols * kScreenRows> cells{};
  int cursor_col = 1;  // 1..80
  int cursor_row = 1;  // 1..25
  // Cursor shape as start and end scan lines (6..7 colour, 12..13 mono).
  std::uint8_t cursor_start = 6;
  std::uint8_t cursor_end = 7;
  bool cursor_visible = true;
  // Colour adapter (text memory at B800h) or monochrome (B000h).
  bool colour = true;
  // Raised on every change, so a host can skip an unchanged screen.
  std::uint64_t generation = 0;
};

// The one screen of the program.
VideoState& Video();

// Cells outside 1..80 x 1..25 are ignored on write and read as blank.
Cell GetCell(int col, int row);
void PutCell(int col, int row, Cell cell);
void PutChar(int col, int row, std::uint8_t ch, std::uint8_t attr);

void SetCursorPos(int col, int row);
void SetCursorShape(std::uint8_t start, std::uint8_t end);
void SetCursorVisible(bool visible);

bool IsColourDisplay();
void SetColourDisplay(bool colour);

// Clears the cells to blanks in attribute 07h and puts the cursor home.
void ResetVideo();

// Hands the cells to the host now (long work with progress lines calls it).
void Refresh();

}  // namespace platform
