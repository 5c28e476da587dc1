#include "screen/main_screen.h"

#include "console/clock_display.h"
#include "console/date_time_text.h"
#include "console/screen_write.h"
#include "console/window_stack.h"
#include "screen/colours.h"

namespace screen {
namespace {

constexpr std::uint8_t kMediumShade = 177;
constexpr int kModeLineCol1 = 10;
constexpr int kModeLineCol2 = 70;

constexpr int kKeptCol1 = 20;

}  // namespace

SavedKeyLine::SavedKeyLine() {
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    cells_[i] = platform::GetCell(kKeptCol1 + static_cast<int>(i), kKeyLineRow);
  }
}

void SavedKeyLine::Restore() {
  if (!kept_) return;
  kept_ = false;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    platform::PutCell(kKeptCol1 + static_cast<int>(i), kKeyLineRow, cells_[i]);
  }
}

void DrawMainScreen() {
  const ColourSet& c = Colours();
  const std::uint8_t desktop = BackgroundOnly(c.screen);
  console::OpenWindow(1, 1, 80, 25, console::Border::kSingle, desktop);
  console::FillArea(1, 5, 80, 25, kMediumShade, desktop);
  console::ClearRow(1, 1, 80, c.title);
  console::WriteText(1, 1, console::DateText(), c.title);
  console::WriteCentred(25, kBanner, c.title);
  const std::uint8_t bar_border = console::Attr(15, console::Background(c.title));
  console::DrawBox(1, 2, 80, 4, console::Border::kDouble, bar_border, true);
  console::WriteText(2, 3, kMenuBarLabels, c.title);
  WriteBrowseKeyLine();
  // Row 1 was cleared under a clock that may already be running.
  if (console::Clock().running) console::RedrawClock();
}

// It writes first when the program waits for a key, by then on the main
// screen, so the screen saved under the main screen keeps no clock text.
void ShowBrowserClock() { console::StartClock(kClockCol, kClockRow, Colours().title); }

void WriteBrowseKeyLine() { console::WriteCentred(kKeyLineRow, kBrowseKeyLine, Colours().screen); }

void WriteEditKeyLine() { console::WriteCentred(kKeyLineRow, kEditKeyLine, Colours().screen); }

void WriteModeLine(std::string_view text) {
  const std::uint8_t alert = Colours().alert;
  console::ClearRow(kModeLineRow, kModeLineCol1, kModeLineCol2, alert);
  console::WriteCentred(kModeLineRow, text, alert);
}

void WriteBrowseModeLine() {
  const std::uint8_t screen = Colours().screen;
  console::ClearRow(kModeLineRow, kModeLineCol1, kModeLineCol2, screen);
  console::WriteCentred(kModeLineRow, kBrowseMode, screen);
}

void WriteRowSixPrompt(std::string_view text) { console::WriteCentred(kModeLineRow, text, Colours().title); }

}  // namespace screen
