#include "console/menu.h"

#include <algorithm>

#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/exit_chain.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/report_output.h"
#include "platform/video.h"

namespace console {
namespace {

namespace keys = platform::keys;

constexpr std::uint8_t kMarkLeft = 16;
constexpr std::uint8_t kMarkRight = 17;
constexpr std::string_view kBarTooWide = "the menu bar does not fit in 80 columns";
constexpr std::string_view kTooFewMains = "fewer than 2 main entries";

MenuState g_menu;

[[noreturn]] void StopWithMenuError(const std::string& text) {
  platform::ReportWriteLine(text);
  platform::ReportWaitForKey();
  platform::EndProgram(0);
}

MenuColours ColoursInUse() {
  return g_menu.settings.colours.value_or(DefaultMenuColours(platform::IsColourDisplay()));
}

int TitleLength(int main) {
  return static_cast<int>(g_menu.entries[static_cast<std::size_t>(main - 1)].title.text.size());
}

// Text in `attr` with its hot letter (the first occurrence) in `hot_attr`.
void WriteItem(int col, int row, const MenuItem& item, std::uint8_t attr, std::uint8_t hot_attr) {
  WriteText(col, row, item.text, attr);
  if (item.hot == 0 || attr == hot_attr) return;
  const std::size_t at = item.text.find(item.hot);
  WriteText(col + static_cast<int>(at), row, std::string(1, item.hot), hot_attr);
}

// What the user sees and moves: the highlighted main entry, the highlighted
// sub-entry (possibly beyond the pull-down) and whether the pull-down is open.
struct MenuCursor {
  int main;
  int sub;
  bool open;
};

int ItemCount(int main) {
  return static_cast<int>(g_menu.entries[static_cast<std::size_t>(main - 1)].items.size());
}

void DrawBar(const MenuCursor& cursor, const MenuColours& colours) {
  const MenuSettings& s = g_menu.settings;
  OpenWindow(s.col, s.row, platform::kScreenCols, s.row + 2, Border::kDouble, colours.border);
  for (int main = 1; main <= static_cast<int>(g_menu.entries.size()); ++main) {
    const bool lit = main == cursor.main;
    WriteItem(MenuTitleColumn(main), s.row + 1, g_menu.entries[static_cast<std::size_t>(main - 1)].title,
              lit ? colours.highlight : colours.text, lit ? colours.highlight : colours.hot);
  }
}

// The box of main entry `main`'s pull-down, its border included.
struct PullDownBox {
  int col1, row1, col2, row2;
};

PullDownBox PullDownOf(int main) {
  const MenuEntry& entry = g_menu.entries[static_cast<std::size_t>(main - 1)];
  std::size_t width = 0;
  for (const MenuItem& item : entry.items) width = std::max(width, item.text.size());
  // The entries line up under the title, with the mark column and the border
  // to their left.
  int col1 = MenuTitleColumn(main) - 2;
  int col2 = col1 + static_cast<int>(width) + 3;
  if (col2 > platform::kScreenCols) {
    col1 -= col2 - platform::kScreenCols;
    col2 = platform::kScreenCols;
  }
  col1 = std::max(col1, 1);
  const int row1 = g_menu.settings.row + 3;
  return {col1, row1, col2, row1 + static_cast<int>(entry.items.size()) + 1};
}

void DrawPullDown(const MenuCursor& cursor, const MenuColours& colours) {
  const MenuEntry& entry = g_menu.entries[static_cast<std::size_t>(cursor.main - 1)];
  if (entry.items.empty()) return;
  const auto [col1, row1, col2, row2] = PullDownOf(cursor.main);
  const int count = static_cast<int>(entry.items.size());
  OpenWindow(col1, row1, col2, row2, Border::kDoubleShadow, colours.border);
  for (int sub = 1; sub <= count; ++sub) {
    const int row = row1 + sub;
    const bool lit = sub == cursor.sub;
    const std::uint8_t attr = lit ? colours.highlight : colours.text;
    FillArea(col1 + 1, row, col2 - 1, row, ' ', attr);
    if (lit) {
      platform::PutChar(col1 + 1, row, kMarkLeft, attr);
      platform::PutChar(col2 - 1, row, kMarkRight, attr);
    }
    WriteItem(col1 + 2, row, entry.items[static_cast<std::size_t>(sub - 1)], attr, lit ? attr : colours.hot);
  }
}

// The entry after or before `at` among `count` entries; from outside them
// (a remembered sub-entry beyond a shorter pull-down) forward goes to the
// first entry and back to the last.
int StepWithin(int at, int step, int count, bool wrap) {
  if (count == 0) return at;
  if (at < 1 || at > count) return step > 0 ? 1 : count;
  const int next = at + step;
  if (next < 1) return wrap ? count : 1;
  if (next > count) return wrap ? 1 : count;
  return next;
}

void ChangeMain(MenuCursor& cursor, int main) {
  if (main == cursor.main) return;
  cursor.main = main;
  cursor.sub = ItemCount(main) > 0 ? 1 : 0;
}

int FindHot(const std::vector<MenuItem>& items, char letter) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].hot == letter) return static_cast<int>(i) + 1;
  }
  return 0;
}

int FindHotMain(char letter) {
  for (std::size_t i = 0; i < g_menu.entries.size(); ++i) {
    if (g_menu.entries[i].title.hot == letter) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A click at a known place: on a title it opens that main entry (as its
// letter would), on an entry of the open pull-down it picks it (as its hot
// letter would); anywhere else it does nothing, so a click beside the menu
// never runs the highlighted entry. True when the menu ends.
bool HandleMenuClick(const platform::ScreenPlace& place, MenuCursor& cursor, MenuPosition& position) {
  if (const int main = MenuTitleAt(place.col, place.row); main != 0) {
    ChangeMain(cursor, main);
    cursor.open = true;
    return false;
  }
  if (!cursor.open || ItemCount(cursor.main) == 0) return false;
  const PullDownBox box = PullDownOf(cursor.main);
  if (place.col <= box.col1 || place.col >= box.col2 || place.row <= box.row1 || place.row >= box.row2) {
    return false;
  }
  position = {cursor.main, place.row - box.row1};
  return true;
}

// Handles one key; true when the menu ends (the pick or main 0 in `position`).
bool HandleMenuKey(int key, MenuCursor& cursor, MenuPosition& position) {
  const int count = ItemCount(cursor.main);
  const int mains = static_cast<int>(g_menu.entries.size());
  if (key == keys::kMouseLeftButton) {
    if (const std::optional<platform::ScreenPlace> place = platform::ClickPlace()) {
      return HandleMenuClick(*place, cursor, position);
    }
  }
  switch (key) {
    case keys::kEnter:
    case keys::kMouseLeftButton:
      if (!cursor.open) {
        cursor.open = true;
        return false;
      }
      position = {cursor.main, cursor.sub};
      return true;
    case keys::kEsc:
    case keys::kMouseRightButton:
      if (cursor.open && !g_menu.settings.esc_ends_menu) {
        cursor.open = false;
        return false;
      }
      position = {0, cursor.sub};
      return true;
    case keys::kLeft:
    case keys::kRight:
    case keys::kMouseLeft:
    case keys::kMouseRight: {
      const bool wrap = key == keys::kLeft || key == keys::kRight;
      const int step = key == keys::kLeft || key == keys::kMouseLeft ? -1 : 1;
      ChangeMain(cursor, StepWithin(cursor.main, step, mains, wrap));
      return false;
    }
    case keys::kUp:
    case keys::kDown:
    case keys::kMouseUp:
    case keys::kMouseDown: {
      const bool down = key == keys::kDown || key == keys::kMouseDown;
      if (!cursor.open) {
        cursor.open = down;
        return false;
      }
      const bool wrap = key == keys::kUp || key == keys::kDown;
      cursor.sub = StepWithin(cursor.sub, down ? 1 : -1, count, wrap);
      return false;
    }
    case keys::kHome:
    case keys::kEnd: {
      const bool home = key == keys::kHome;
      if (cursor.open) {
        if (count > 0) cursor.sub = home ? 1 : count;
      } else {
        ChangeMain(cursor, home ? 1 : mains);
      }
      return false;
    }
    default:
      break;
  }
  if (!((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'))) return false;
  const char letter = static_cast<char>(key & ~0x20);
  if (cursor.open) {
    const int sub = FindHot(g_menu.entries[static_cast<std::size_t>(cursor.main - 1)].items, letter);
    if (sub == 0) return false;
    position = {cursor.main, sub};
    return true;
  }
  if (const int main = FindHotMain(letter); main != 0) {
    ChangeMain(cursor, main);
    cursor.open = true;
  }
  return false;
}

}  // namespace

MenuColours DefaultMenuColours(bool colour_display) {
  if (colour_display) return {Attr(14, 1), Attr(11, 1), Attr(14, 4), Attr(15, 1)};
  return {Attr(7, 0), Attr(15, 0), Attr(0, 7), Attr(15, 0)};
}

MenuState& Menu() { return g_menu; }

void ResetMenu() { g_menu = MenuState(); }

void DefineMenuBar(const std::vector<std::string>& lines) {
  ParsedMenu parsed = ParseMenuLines(lines);
  if (!parsed.error.empty()) StopWithMenuError(parsed.error);
  g_menu.entries = std::move(parsed.entries);
  if (const std::string error = MenuLayoutError(); !error.empty()) StopWithMenuError(error);
}

int MenuTitleAt(int col, int row) {
  if (row != g_menu.settings.row + 1) return 0;
  for (int main = 1; main <= static_cast<int>(g_menu.entries.size()); ++main) {
    const int first = MenuTitleColumn(main);
    if (col >= first && col < first + TitleLength(main)) return main;
  }
  return 0;
}

int MenuTitleColumn(int main) {
  int col = g_menu.settings.first_title_col;
  for (int before = 1; before < main; ++before) col += TitleLength(before) + g_menu.settings.title_gap;
  return col;
}

std::string MenuLayoutError() {
  const int mains = static_cast<int>(g_menu.entries.size());
  if (mains < kMinMainEntries) {
    return MenuErrorText(mains == 0 ? 0 : g_menu.entries.back().line, kTooFewMains);
  }
  // The titles stand inside the box, whose right border is column 80.
  for (int main = 1; main <= mains; ++main) {
    if (MenuTitleColumn(main) + TitleLength(main) - 1 > platform::kScreenCols - 1) {
      return MenuErrorText(g_menu.entries[static_cast<std::size_t>(main - 1)].line, kBarTooWide);
    }
  }
  return {};
}

int RunMenuBar(MenuPosition& position) {
  if (const std::string error = MenuLayoutError(); !error.empty()) StopWithMenuError(error);
  const int mains = static_cast<int>(g_menu.entries.size());
  MenuCursor cursor{position.main >= 1 && position.main <= mains ? position.main : 1, position.sub, true};
  const int count = ItemCount(cursor.main);
  if (g_menu.settings.limit_sub_entry) cursor.sub = count == 0 ? 0 : std::clamp(cursor.sub, 1, count);

  const MenuColours colours = ColoursInUse();
  const int depth = WindowDepth();
  try {
    for (;;) {
      CloseWindowsTo(depth);
      DrawBar(cursor, colours);
      if (cursor.open) DrawPullDown(cursor, colours);
      const int key = platform::ReadKey();
      if (HandleMenuKey(key, cursor, position)) {
        CloseWindowsTo(depth);
        return key;
      }
    }
  } catch (...) {
    CloseWindowsTo(depth);
    throw;
  }
}

}  // namespace console
