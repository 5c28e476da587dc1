#include "console/menu_definition.h"

namespace console {
namespace {

constexpr std::string_view kEndMark = "\\\\";
constexpr std::string_view kNoTitle = "a main entry needs a title after \"\\\"";
constexpr std::string_view kEntryBeforeTitle = "an entry stands before the first main entry";
constexpr std::string_view kTooManyMains = "more than 10 main entries";
constexpr std::string_view kTooManySubs = "more than 15 entries under one main entry";
constexpr std::string_view kTooFewMains = "fewer than 2 main entries";

MenuItem ItemOf(std::string_view text) { return MenuItem{std::string(text), MenuHotLetter(text)}; }

}  // namespace

char MenuHotLetter(std::string_view text) {
  for (char ch : text) {
    if (ch >= 'A' && ch <= 'Z') return ch;
  }
  return 0;
}

std::string MenuErrorText(int line, std::string_view what) {
  return "Menu error in line " + std::to_string(line) + ": " + std::string(what);
}

ParsedMenu ParseMenuLines(const std::vector<std::string>& lines) {
  ParsedMenu menu;
  const auto fail = [&menu](int line, std::string_view what) {
    menu.error = MenuErrorText(line, what);
    return menu;
  };
  int number = 0;
  for (const std::string& full : lines) {
    ++number;
    if (full.empty()) continue;
    const std::string_view line = std::string_view(full).substr(0, kMenuLineChars);
    if (line == kEndMark) break;
    if (line.front() == '\\') {
      if (line.size() < 2) return fail(number, kNoTitle);
      if (static_cast<int>(menu.entries.size()) == kMaxMainEntries) return fail(number, kTooManyMains);
      menu.entries.push_back(MenuEntry{ItemOf(line.substr(1)), number, {}});
      continue;
    }
    if (menu.entries.empty()) return fail(number, kEntryBeforeTitle);
    std::vector<MenuItem>& items = menu.entries.back().items;
    if (static_cast<int>(items.size()) == kMaxSubEntries) return fail(number, kTooManySubs);
    items.push_back(ItemOf(line));
  }
  menu.end_line = number;
  if (static_cast<int>(menu.entries.size()) < kMinMainEntries) return fail(number, kTooFewMains);
  return menu;
}

}  // namespace console
