// The pick list: entries one per line in a box, a window of them visible at
// a time, one highlighted by a bar; the user picks one.
//
// The box opens as a window (it restores what it covered when the pick list
// ends). Each entry's first capital letter A to Z is its hot letter, shown in
// the hot colour. Up, Down (and Left, Right, the mouse moves up and down) move
// the bar one entry, stopping at the ends; Home and End go to the first and
// last entry, PgUp and PgDn a box height up or down; a letter (either case)
// moves to the next entry after the bar whose hot letter it is, going round
// past the end. Enter or the left mouse button picks the highlighted entry
// (a click on a line, where the host tells the place, picks that line's);
// Esc or the right mouse button leave without a pick when Esc is allowed and
// do nothing otherwise. Other keys do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/window_stack.h"

namespace console {

struct PickListSettings {
  int visible_lines = 15;  // entries shown at a time (fewer when there are fewer)
  int top_row = 5;         // the row of the box's top border
  // The box's columns; with left_col 0 the box is centred on the screen and
  // two columns wider than the longest entry inside its border.
  int left_col = 0;
  int right_col = 0;
  bool esc_allowed = true;
  Border border = Border::kDouble;
  std::uint8_t box_attr = 0x1F;  // the border and the entries
  std::uint8_t bar_attr = 0x5F;  // the highlight bar: white on magenta
  int hot_foreground = 14;       // yellow hot letters, on the line's background
};

struct PickResult {
  int choice = 0;  // the picked entry from 1, 0 when left with Esc
  int key = 0;     // the key that ended the pick list
};

// The hot letter of an entry: its first capital A to Z, or 0.
char PickHotLetter(const std::string& entry);

PickResult PickList(const std::vector<std::string>& entries, const PickListSettings& settings,
                    int highlighted = 1);

}  // namespace console
