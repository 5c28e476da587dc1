// The menu bar on rows 2 to 4: six main entries with their pull-downs.
// DefineMenu fills the definition and resets the menu position to Add /
// Add card; RunMenu lets the user choose from the remembered position and
// leaves the choice there (main entry 0 when none); DispatchMenu carries it
// out through the command table (menu_commands.h).
#pragma once

#include <string>
#include <vector>

namespace browser {

// The 70 definition lines (39 used, the rest empty).
std::vector<std::string> MenuDefinition();

void DefineMenu();
// The toolkit settings of the menu: the bar box at (1,2), the first title at
// column 4 two columns apart, Esc ends the menu, and a remembered sub-entry
// beyond a shorter pull-down moves to its last entry.
void ConfigureMenu();
void RunMenu();
void DispatchMenu();

}  // namespace browser
