// The definition of the pull-down menu: a list of lines read by these rules.
//
// Empty lines are skipped and every line counts only up to its 30th
// character. A line beginning with "\" starts a main entry whose title is the
// rest of the line (so the line needs at least 2 characters); the lines after
// it are its sub-entries, up to the next main entry. The line "\\" ends the
// definition (without it the list's end does). There must be at least 2 and
// at most 10 main entries, each with at most 15 sub-entries, and the bar of
// titles must fit in 80 columns (checked when the menu is placed: see
// menu.h). The hot letter of an entry is its first capital A to Z.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

constexpr int kMenuLineChars = 30;
constexpr int kMinMainEntries = 2;
constexpr int kMaxMainEntries = 10;
constexpr int kMaxSubEntries = 15;

struct MenuItem {
  std::string text;
  char hot = 0;  // 0 when the text has no capital
};

struct MenuEntry {
  MenuItem title;
  int line = 0;  // the definition line that started it, from 1
  std::vector<MenuItem> items;
};

struct ParsedMenu {
  std::vector<MenuEntry> entries;
  std::string error;  // the rule broken and its line; empty when none is
  int end_line = 0;   // the line that ended the definition
};

char MenuHotLetter(std::string_view text);

ParsedMenu ParseMenuLines(const std::vector<std::string>& lines);

// "Menu error in line N: <what>": the text of the menu error.
std::string MenuErrorText(int line, std::string_view what);

}  // namespace console
