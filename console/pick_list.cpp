#include "console/pick_list.h"

#include <algorithm>
#include <optional>

#include "console/screen_write.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace console {
namespace {

namespace keys = platform::keys;

struct Layout {
  int col1, row1, col2, row2;  // the box
  int lines;                   // entries visible at a time
};

Layout LayoutOf(const std::vector<std::string>& entries, const PickListSettings& settings) {
  Layout layout{};
  const int count = static_cast<int>(entries.size());
  layout.lines = std::max(1, std::min(settings.visible_lines, count));
  layout.row1 = settings.top_row;
  layout.row2 = settings.top_row + layout.lines + 1;
  if (settings.left_col > 0) {
    layout.col1 = settings.left_col;
    layout.col2 = std::max(settings.right_col, settings.left_col + 2);
  } else {
    std::size_t longest = 0;
    for (const std::string& entry : entries) longest = std::max(longest, entry.size());
    const int width = static_cast<int>(longest) + 4;  // a blank each side and the border
    layout.col1 = std::max(1, CentredColumn(width));
    layout.col2 = std::min(80, layout.col1 + width - 1);
  }
  return layout;
}

void DrawLine(const Layout& layout, const PickListSettings& settings, const std::string& entry, int row,
              bool lit) {
  const std::uint8_t attr = lit ? settings.bar_attr : settings.box_attr;
  const int inside = layout.col2 - layout.col1 - 1;
  std::string shown = " " + entry;
  shown.resize(static_cast<std::size_t>(std::max(inside, 0)), ' ');
  WriteText(layout.col1 + 1, row, shown, attr);
  const char hot = PickHotLetter(entry);
  if (hot == 0) return;
  const std::size_t at = shown.find(hot);
  if (at == std::string::npos) return;  // cut off by a narrow box
  WriteText(layout.col1 + 1 + static_cast<int>(at), row, std::string(1, hot),
            Attr(settings.hot_foreground, Background(attr)));
}

// The next entry after `from` (going round) with hot letter `letter`, or `from`.
int NextWithLetter(const std::vector<std::string>& entries, int from, char letter) {
  const int count = static_cast<int>(entries.size());
  for (int step = 1; step <= count; ++step) {
    const int index = (from - 1 + step) % count + 1;
    if (PickHotLetter(entries[static_cast<std::size_t>(index - 1)]) == letter) return index;
  }
  return from;
}

PickResult RunPick(const std::vector<std::string>& entries, const PickListSettings& settings,
                   const Layout& layout, int highlighted) {
  const int count = static_cast<int>(entries.size());
  int current = count == 0 ? 0 : std::clamp(highlighted, 1, count);
  int top = 1;
  for (;;) {
    if (current > 0) {
      top = std::clamp(top, std::max(1, current - layout.lines + 1), current);
    }
    for (int line = 0; line < layout.lines; ++line) {
      const int index = top + line;
      if (index > count) break;
      DrawLine(layout, settings, entries[static_cast<std::size_t>(index - 1)], layout.row1 + 1 + line,
               index == current);
    }
    const int key = platform::ReadKey();
    if (key == keys::kMouseLeftButton && count > 0) {
      // A click on a line picks that line's entry, as Enter on it would.
      if (const std::optional<platform::ScreenPlace> place = platform::ClickPlace()) {
        const int line = place->row - (layout.row1 + 1);
        if (place->col > layout.col1 && place->col < layout.col2 && line >= 0 && line < layout.lines &&
            top + line <= count) {
          return {top + line, key};
        }
      }
    }
    if (key == keys::kEnter || key == keys::kMouseLeftButton) {
      if (count == 0) continue;
      return {current, key};
    }
    if (key == keys::kEsc || key == keys::kMouseRightButton) {
      if (!settings.esc_allowed) continue;
      return {0, key};
    }
    if (count == 0) continue;
    switch (key) {
      case keys::kUp:
      case keys::kLeft:
      case keys::kMouseUp:
        current = std::max(1, current - 1);
        break;
      case keys::kDown:
      case keys::kRight:
      case keys::kMouseDown:
        current = std::min(count, current + 1);
        break;
      case keys::kHome:
        current = 1;
        break;
      case keys::kEnd:
        current = count;
        break;
      case keys::kPgUp:
        current = std::max(1, current - layout.lines);
        break;
      case keys::kPgDn:
        current = std::min(count, current + layout.lines);
        break;
      default:
        if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
          current = NextWithLetter(entries, current, static_cast<char>(key & ~0x20));
        }
        break;
    }
  }
}

}  // namespace

char PickHotLetter(const std::string& entry) {
  for (char ch : entry) {
    if (ch >= 'A' && ch <= 'Z') return ch;
  }
  return 0;
}

PickResult PickList(const std::vector<std::string>& entries, const PickListSettings& settings,
                    int highlighted) {
  const Layout layout = LayoutOf(entries, settings);
  const int depth = WindowDepth();
  OpenWindow(layout.col1, layout.row1, layout.col2, layout.row2, settings.border, settings.box_attr);
  PickResult result;
  try {
    result = RunPick(entries, settings, layout, highlighted);
  } catch (...) {
    CloseWindowsTo(depth);
    throw;
  }
  CloseWindowsTo(depth);
  return result;
}

}  // namespace console
