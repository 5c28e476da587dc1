// The pull-down menu: a bar of main-entry titles inside a double-line box,
// each title with a pull-down list of sub-entries, driven by definition
// lines (menu_definition.h).
//
// The bar's box runs from (col,row) to column 80 and three rows down, its
// border in the border colour; the titles stand on the box's middle row, the
// first at first_title_col and the others title_gap columns after the end of
// the one before (a title keeps the blanks it was defined with). A pull-down
// opens in a double-line box with a shadow just below the bar, its entries
// lined up under its title (moved left when it would pass column 80); the
// highlighted sub-entry is shown between the characters 16 and 17. Every
// entry shows its hot letter in the hot colour. The menu draws in windows and
// closes them all when it ends, so the screen under it comes back.
//
// Keys: a letter (either case) with a pull-down open picks the sub-entry of
// that hot letter and ends the menu, with none open opens the main entry of
// that hot letter; Enter or the left mouse button picks the highlighted
// sub-entry or opens the highlighted main entry; Esc or the right mouse
// button end the menu without a pick (or, with esc_ends_menu off, first close
// an open pull-down); a click of the left button where the host tells the
// place is taken as the key for what it hits: a title opens that main entry,
// an entry of the open pull-down picks it, and elsewhere it does nothing.
// Left and Right change the main entry, wrapping, and an
// open pull-down follows; Up and Down move in the pull-down, wrapping, and
// Down opens a closed one; Home and End go to the first or last sub-entry of
// an open pull-down, otherwise to the first or last main entry. The mouse
// moves do the same as the arrows without wrapping (and up opens nothing).
//
// The menu position (main entry from 1, sub-entry from 1) goes in and out:
// the menu starts on it with its pull-down open (main 0 starts on the first
// main entry) and ends with the pick in it, or with main 0 and the sub-entry
// last highlighted when left without a pick. A remembered sub-entry beyond
// the pull-down's length highlights nothing and is picked as it is by Enter,
// unless limit_sub_entry is set, which moves it to the pull-down's last
// entry when the menu starts.
//
// A definition that breaks a rule, or a bar that does not fit in 80 columns,
// stops the program: the menu error is written through the I/O report output
// (platform/report_output.h), the report's wait runs, and the program ends
// with exit code 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/menu_definition.h"

namespace console {

struct MenuColours {
  std::uint8_t text;
  std::uint8_t hot;
  std::uint8_t highlight;
  std::uint8_t border;
};

// Colour display: text 14 on 1, hot letters 11 on 1, highlight 14 on 4;
// monochrome: 7 on 0, 15 on 0, 0 on 7. The border is 15 on the text's
// background.
MenuColours DefaultMenuColours(bool colour_display);

struct MenuSettings {
  int col = 1;  // the bar box's top left
  int row = 1;
  int first_title_col = 3;
  int title_gap = 2;
  std::optional<MenuColours> colours;  // unset: the defaults of the display
  bool esc_ends_menu = true;
  bool limit_sub_entry = false;
};

struct MenuPosition {
  int main = 0;
  int sub = 0;
  bool operator==(const MenuPosition&) const = default;
};

struct MenuState {
  std::vector<MenuEntry> entries;
  MenuSettings settings;
};

// The program-wide menu and a fresh one for tests.
MenuState& Menu();
void ResetMenu();

// Reads the definition lines; a broken rule stops the program.
void DefineMenuBar(const std::vector<std::string>& lines);

// Runs the menu from `position` and leaves the pick in it; returns the key
// that ended the menu.
int RunMenuBar(MenuPosition& position);

// The column of main entry `main`'s title (from 1) with the current settings.
int MenuTitleColumn(int main);
// The main entry whose title (with the blanks it was defined with) covers
// the screen place, or 0.
int MenuTitleAt(int col, int row);

// The menu error for the current entries and settings (an empty text when
// the definition is usable).
std::string MenuLayoutError();

}  // namespace console
