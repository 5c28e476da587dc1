#include "screen/help_screens.h"

#include <string>
#include <vector>

#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "platform/video.h"
#include "screen/colours.h"

namespace screen {
namespace {

// The arrows of code page 437.
const std::string kUpArrow = "\x18";
const std::string kDownArrow = "\x19";
const std::string kRightArrow = "\x1A";
const std::string kLeftArrow = "\x1B";

struct HelpScreen {
  int x1, y1, x2, y2;
  std::string_view title;
  int title_row;
  int col;
  // Each block of lines starts on its row.
  std::vector<std::pair<int, std::vector<std::string>>> blocks;
  bool cursor_home = false;
};

void Show(const HelpScreen& screen) {
  const ColourSet& c = Colours();
  const console::ScopedWindow window(screen.x1, screen.y1, screen.x2, screen.y2,
                                     console::Border::kDoubleShadow, c.notice);
  if (screen.cursor_home) platform::SetCursorPos(1, 1);
  console::SetDefaultColours(c.notice);
  console::WriteCentred(screen.title_row, screen.title, c.notice);
  for (const auto& [first_row, lines] : screen.blocks) {
    int row = first_row;
    for (const std::string& line : lines) console::WriteText(screen.col, row++, line);
  }
  console::WaitForAnyKey();
  console::SetDefaultColours(c.label);
}

// The lines that the input help and the note pad help share after their
// first five.
std::vector<std::string> EditingKeyLines(std::string_view unit) {
  const std::string u(unit);
  return {
      "End ........... Move cursor to end of " + u,
      "Home .......... Move cursor to start of " + u,
      "Backspace ..... Delete character to left of cursor",
      "Del ........... Delete character to right of cursor",
  };
}

const std::vector<std::string> kMouseLines = {
    "Mouse ......... Right button - same as Esc",
    "      ......... Left button  - same as Enter",
};

}  // namespace

void ShowGeneralHelp() {
  Show({8,
        2,
        74,
        23,
        "******* General Help Screen *******",
        3,
        11,
        {{4,
          {
              "Ctrl + D .... Delete displayed Card",
              "Ctrl + E .... Edit displayed Card",
              "Ctrl + T .... Tag or Un-Tag displayed Card",
              "Ctrl + Q .... Quit",
              "Ctrl + X .... Mass Delete (in Search Mode Only)",
              "Ctrl + End .. Remove all Tags (in current list)",
              "Ctrl + Home . Tag all Cards (in current list)",
              "Ctrl + R .... Remove ALL tags and Re-Tag cards in current list",
              "Ctrl + S .... Save new or changed cards to disk",
              "Alt + First Letter of Menu Selection = Menu (ie Alt + U)",
              "PgUp ........ Front side of Card",
              "PgDn ........ Back side of Card         F1=Help",
              kUpArrow + "............ Previous Card             F5=Note Pad",
              kDownArrow + "............ Next Card",
              "Esc ......... Toggle Menu on & off / Abort current operation",
              "F10 ......... Save card (after add or edit operation)",
              "NOTE : The menu can be called ONLY from the BROWSE Mode",
              "In BROWSE Mode, pressing any letter will Zoom to the first",
              "card with a last name starting with that letter.",
          }}}});
}

void ShowInputHelp() {
  std::vector<std::string> lines = {
      "F10 ........... Save Card and Continue",
      "Esc ........... Leave Add or Edit mode (Don't save current Card)",
      kUpArrow + kDownArrow + "............. Move up and down to next input field",
      kLeftArrow + kRightArrow + "............. Move cursor left and right in field",
      "Ctrl + " + kLeftArrow + " or " + kRightArrow + "...Move left and right to next input field",
  };
  for (std::string& line : EditingKeyLines("input field")) lines.push_back(std::move(line));
  lines.insert(lines.end(), {
                                "Tab ........... Move cursor to next input field",
                                "Shift + Tab ... Move cursor to previous input field",
                                "Ins ........... Toggles insert on & off",
                                "Enter ......... Move cursor to next input field",
                            });
  std::vector<std::string> tail = kMouseLines;
  tail.insert(tail.end(), {"PgUp .......... Front side of Card", "PgDn .......... Back side of Card"});
  Show({7, 3, 74, 24, "******* Input Screen Help *******", 4, 10, {{6, lines}, {20, tail}}});
}

void ShowNotePadHelp() {
  std::vector<std::string> lines = {
      "F10 ........... Save Note and Continue",
      "Esc ........... Leave Note Pad (Don't save changes)",
      kUpArrow + kDownArrow + "............. Move up and down to next line",
      kLeftArrow + kRightArrow + "............. Move cursor left and right in current line",
      "Ctrl + " + kLeftArrow + " or " + kRightArrow + "...Move up or down to next line",
  };
  for (std::string& line : EditingKeyLines("line")) lines.push_back(std::move(line));
  lines.insert(lines.end(), {
                                "Tab ........... Move cursor to next line",
                                "Shift + Tab ... Move cursor to previous line",
                                "Ins ........... Toggles insert on & off",
                                "Enter ......... Move cursor to next line",
                            });
  Show({7, 3, 74, 22, "******* Note Pad Help *******", 4, 10, {{6, lines}, {20, kMouseLines}}, true});
}

}  // namespace screen
