#include "platform/video.h"

#include "platform/host.h"

namespace platform {
namespace {

VideoState g_video;

bool OnScreen(int col, int row) { return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows; }

Cell& At(int col, int row) {
  return g_video.cells[static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1))];
}

}  // namespace

VideoState& Video() { return g_video; }

Cell GetCell(int col, int row) {
  if (!OnScreen(col, row)) return Cell{};
  return At(col, row);
}

void PutCell(int col, int row, Cell cell) {
  if (!OnScreen(col, row)) return;
  Cell& target = At(col, row);
  if (target == cell) return;
  target = cell;
  ++g_video.generation;
}

void PutChar(int col, int row, std::uint8_t ch, std::uint8_t attr) { PutCell(col, row, Cell{ch, attr}); }

void SetCursorPos(int col, int row) {
  if (!OnScreen(col, row)) return;
  g_video.cursor_col = col;
  g_video.cursor_row = row;
  ++g_video.generation;
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  g_video.cursor_start = start;
  g_video.cursor_end = end;
  ++g_video.generation;
}

void SetCursorVisible(bool visible) {
  g_video.cursor_visible = visible;
  ++g_video.generation;
}

bool IsColourDisplay() { return g_video.colour; }

void SetColourDisplay(bool colour) { g_video.colour = colour; }

void ResetVideo() {
  g_video.cells.fill(Cell{});
  g_video.cursor_col = 1;
  g_video.cursor_row = 1;
  g_video.cursor_visible = true;
  ++g_video.generation;
}

void Refresh() { CurrentHost().Present(g_video); }

}  // namespace platform
