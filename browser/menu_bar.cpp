#include "browser/menu_bar.h"

#include <array>

#include "browser/menu_commands.h"
#include "console/menu.h"
#include "screen/browser_state.h"

namespace browser {
namespace {

constexpr std::size_t kDefinitionLines = 70;

// A leading backslash starts a main entry, and the lines after it are its sub-entries, counted
// from 1. Quit is the seventh line under Utilities, so choosing it gives (1, 7), the pair that the
// command table maps to Shutdown. Moving or inserting a line therefore shifts the numbers, and the
// table must change with it.
constexpr std::array<std::string_view, 39> kMenuLines = {
    "\\Utilities      ",
    "A) Reindex",
    "B) Backup",
    "C) System Info",
    "D) Import",
    "E) Export",
    "F) Screen Trouble",
    "Quit        ",
    "\\Search      ",
    "A) Name",
    "B) Company",
    "C) City",
    "D) State",
    "E) Zipcode",
    "F) Code",
    "G) Keywords",
    "H) Phone Number",
    "I) Address",
    "J) All tagged",
    "K) Code + Keywords",
    "\\Add      ",
    "Add card",
    "\\Edit      ",
    "Edit card",
    "\\Delete      ",
    "Delete card",
    "\\Print ",
    "A) Labels 3 1/2 X 15/16",
    "B) Labels 4 X 1 7/16",
    "C) Shipping Labels 4 X 2 15/16",
    "D) [Business] Envelopes",
    "E) [Small] Envelopes ",
    "F) [Christmas] Envelopes ",
    "G) Address Book",
    "H) Phone Book",
    "I) Post Cards  4 X 6",
    "J) Index Cards  3 X 5",
    "",
    "\\\\",
};

}  // namespace

std::vector<std::string> MenuDefinition() {
  std::vector<std::string> lines(kDefinitionLines);
  for (std::size_t i = 0; i < kMenuLines.size(); ++i) lines[i] = std::string(kMenuLines[i]);
  return lines;
}

void DefineMenu() {
  console::DefineMenuBar(MenuDefinition());
  screen::Browser().menu_position = screen::kStartMenuPosition;
}

void ConfigureMenu() {
  console::MenuSettings& settings = console::Menu().settings;
  settings.col = 1;
  settings.row = 2;
  settings.first_title_col = 4;
  settings.title_gap = 2;
  settings.colours.reset();
  settings.esc_ends_menu = true;
  settings.limit_sub_entry = true;
}

void RunMenu() { console::RunMenuBar(screen::Browser().menu_position); }

void DispatchMenu() {
  const console::MenuPosition position = screen::Browser().menu_position;
  if (const MenuCommand command = MenuCommandFor(position.main, position.sub)) command();
}

}  // namespace browser
