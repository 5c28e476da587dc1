#include "console/text_output.h"

#include <algorithm>

#include "console/screen_write.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/report_output.h"
#include "platform/video.h"

namespace console {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr int kReportPollMs = 50;

TextOutput g_output;

// The cursor as a position inside the window, in screen coordinates.
struct Cursor {
  int col;
  int row;
};

Cursor CursorInWindow() {
  const platform::VideoState& video = platform::Video();
  const TextOutput& out = g_output;
  if (video.cursor_col < out.col1 || video.cursor_col > out.col2 || video.cursor_row < out.row1 ||
      video.cursor_row > out.row2) {
    return {out.col1, out.row1};
  }
  return {video.cursor_col, video.cursor_row};
}

void PutOutputCell(int col, int row, std::uint8_t ch) {
  platform::PutChar(col, row, ch, g_output.attr);
  if (!g_output.direct_video) ++g_output.slow_cells;
}

void ScrollUp() {
  const TextOutput& out = g_output;
  for (int row = out.row1; row < out.row2; ++row) {
    for (int col = out.col1; col <= out.col2; ++col) {
      platform::PutCell(col, row, platform::GetCell(col, row + 1));
    }
  }
  FillArea(out.col1, out.row2, out.col2, out.row2, ' ', out.attr);
}

void NextLine(Cursor& cursor) {
  if (cursor.row < g_output.row2) {
    ++cursor.row;
  } else {
    ScrollUp();
  }
  // The slow path shows every line as it is finished.
  if (!g_output.direct_video) platform::Refresh();
}

}  // namespace

TextOutput& Output() { return g_output; }

void ResetTextOutput() { g_output = TextOutput(); }

void SetOutputWindow(int col1, int row1, int col2, int row2) {
  g_output.col1 = std::clamp(col1, 1, platform::kScreenCols);
  g_output.row1 = std::clamp(row1, 1, platform::kScreenRows);
  g_output.col2 = std::clamp(col2, g_output.col1, platform::kScreenCols);
  g_output.row2 = std::clamp(row2, g_output.row1, platform::kScreenRows);
  platform::SetCursorPos(g_output.col1, g_output.row1);
}

void SetOutputColour(std::uint8_t attr) { g_output.attr = attr; }

void SetSnowChecking(bool on) { g_output.snow_checking = on; }

void SetDirectVideo(bool on) { g_output.direct_video = on; }

void OutputText(std::string_view text) {
  Cursor cursor = CursorInWindow();
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == kCarriageReturn) {
      cursor.col = g_output.col1;
    } else if (ch == kLineFeed) {
      NextLine(cursor);
    } else {
      PutOutputCell(cursor.col, cursor.row, ch);
      if (++cursor.col > g_output.col2) {
        cursor.col = g_output.col1;
        NextLine(cursor);
      }
    }
  }
  platform::SetCursorPos(cursor.col, cursor.row);
}

void OutputLine(std::string_view text) {
  OutputText(text);
  OutputText("\r\n");
}

void ClearOutput() {
  FillArea(g_output.col1, g_output.row1, g_output.col2, g_output.row2, ' ', g_output.attr);
  platform::SetCursorPos(g_output.col1, g_output.row1);
}

void OutputGoto(int col, int row) {
  platform::SetCursorPos(std::clamp(g_output.col1 + col - 1, g_output.col1, g_output.col2),
                         std::clamp(g_output.row1 + row - 1, g_output.row1, g_output.row2));
}

OutputPosition OutputCursor() {
  const Cursor cursor = CursorInWindow();
  return {cursor.col - g_output.col1 + 1, cursor.row - g_output.row1 + 1};
}

void InstallScreenReport() {
  platform::SetReportOutput([](std::string_view line) { OutputLine(line); },
                            [] {
                              // The key stays unread: the report only pauses.
                              platform::DropKeysTypedAhead();
                              while (!platform::KeyPressed()) {
                                if (platform::CurrentHost().InputClosed()) return;
                                platform::Delay(kReportPollMs);
                              }
                            });
}

void RemoveScreenReport() { platform::SetReportOutput({}, {}); }

}  // namespace console
