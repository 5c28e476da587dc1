#include "console/screen_write.h"

#include "platform/video.h"

namespace console {
namespace {

std::uint8_t g_default_colours = 0x07;

}  // namespace

void SetDefaultColours(std::uint8_t attr) { g_default_colours = attr; }

void WriteText(int col, int row, std::string_view text, std::uint8_t attr) {
  for (char ch : text) {
    if (col > platform::kScreenCols) break;
    platform::PutChar(col++, row, static_cast<std::uint8_t>(ch), attr);
  }
}

void WriteText(int col, int row, std::string_view text) { WriteText(col, row, text, g_default_colours); }

void ClearRow(int row, int col1, int col2, std::uint8_t attr) { FillArea(col1, row, col2, row, ' ', attr); }

void FillArea(int col1, int row1, int col2, int row2, std::uint8_t ch, std::uint8_t attr) {
  for (int row = row1; row <= row2; ++row) {
    for (int col = col1; col <= col2; ++col) platform::PutChar(col, row, ch, attr);
  }
}

int CentredColumn(int length) { return 40 - length / 2; }

int CentredColumnBetween(int a, int b, int length) {
  const int width = b - a + 1;
  return length < width ? a + (width - length) / 2 : a;
}

void WriteCentred(int row, std::string_view text, std::uint8_t attr) {
  WriteText(CentredColumn(static_cast<int>(text.size())), row, text, attr);
}

void WriteCentredBetween(int a, int b, int row, std::string_view text, std::uint8_t attr) {
  WriteText(CentredColumnBetween(a, b, static_cast<int>(text.size())), row, text, attr);
}

}  // namespace console
