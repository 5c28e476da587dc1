#include "console/window_stack.h"

#include <vector>

#include "console/screen_write.h"
#include "platform/video.h"

namespace console {
namespace {

struct BoxChars {
  std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

constexpr BoxChars kDoubleChars{201, 205, 187, 186, 200, 188};
constexpr BoxChars kSingleChars{218, 196, 191, 179, 192, 217};
constexpr BoxChars kDoubleVerticalChars{214, 196, 183, 186, 211, 189};

struct SavedWindow {
  int col1, row1, col2, row2;  // saved rectangle, shadow included
  std::vector<platform::Cell> cells;
};

std::vector<SavedWindow> g_stack;

bool HasShadow(Border border) { return border == Border::kDoubleShadow; }

const BoxChars* CharsOf(Border border) {
  switch (border) {
    case Border::kDoubleShadow:
    case Border::kDouble:
      return &kDoubleChars;
    case Border::kSingle:
      return &kSingleChars;
    case Border::kDoubleVertical:
      return &kDoubleVerticalChars;
    case Border::kNone:
      break;
  }
  return nullptr;
}

void DrawFrame(int x1, int y1, int x2, int y2, const BoxChars& c, std::uint8_t attr) {
  platform::PutChar(x1, y1, c.top_left, attr);
  platform::PutChar(x2, y1, c.top_right, attr);
  platform::PutChar(x1, y2, c.bottom_left, attr);
  platform::PutChar(x2, y2, c.bottom_right, attr);
  for (int col = x1 + 1; col < x2; ++col) {
    platform::PutChar(col, y1, c.horizontal, attr);
    platform::PutChar(col, y2, c.horizontal, attr);
  }
  for (int row = y1 + 1; row < y2; ++row) {
    platform::PutChar(x1, row, c.vertical, attr);
    platform::PutChar(x2, row, c.vertical, attr);
  }
}

void DrawShadow(int x1, int y1, int x2, int y2) {
  for (int row = y1 + 1; row <= y2 + 1; ++row) {
    platform::PutChar(x1 - 1, row, kShadowChar, kShadowAttr);
  }
  for (int col = x1; col <= x2 - 2; ++col) {
    platform::PutChar(col, y2 + 1, kShadowChar, kShadowAttr);
  }
}

}  // namespace

void DrawBox(int x1, int y1, int x2, int y2, Border border, std::uint8_t attr, bool clear_inside) {
  if (clear_inside) FillArea(x1 + 1, y1 + 1, x2 - 1, y2 - 1, ' ', attr);
  if (const BoxChars* chars = CharsOf(border)) DrawFrame(x1, y1, x2, y2, *chars, attr);
  if (HasShadow(border)) DrawShadow(x1, y1, x2, y2);
}

void OpenWindow(int x1, int y1, int x2, int y2, Border border, std::uint8_t attr) {
  SavedWindow saved;
  saved.col1 = HasShadow(border) ? x1 - 1 : x1;
  saved.row1 = y1;
  saved.col2 = x2;
  saved.row2 = HasShadow(border) ? y2 + 1 : y2;
  for (int row = saved.row1; row <= saved.row2; ++row) {
    for (int col = saved.col1; col <= saved.col2; ++col) {
      saved.cells.push_back(platform::GetCell(col, row));
    }
  }
  g_stack.push_back(std::move(saved));
  if (border == Border::kNone) return;
  DrawBox(x1, y1, x2, y2, border, attr, true);
}

void CloseWindow() {
  if (g_stack.empty()) return;
  const SavedWindow& saved = g_stack.back();
  std::size_t i = 0;
  for (int row = saved.row1; row <= saved.row2; ++row) {
    for (int col = saved.col1; col <= saved.col2; ++col) {
      platform::PutCell(col, row, saved.cells[i++]);
    }
  }
  g_stack.pop_back();
}

int WindowDepth() { return static_cast<int>(g_stack.size()); }

void CloseWindowsTo(int depth) {
  while (WindowDepth() > depth && depth >= 0) CloseWindow();
}

ScopedWindow::ScopedWindow(int x1, int y1, int x2, int y2, Border border, std::uint8_t attr)
    : depth_(WindowDepth()) {
  OpenWindow(x1, y1, x2, y2, border, attr);
}

void ScopedWindow::Close() {
  if (!open_) return;
  open_ = false;
  CloseWindowsTo(depth_);
}

}  // namespace console
