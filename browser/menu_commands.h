// Where each menu choice and each command of a later layer is carried out.
// The table in menu_commands.cpp names, for a main entry and a sub-entry of
// the menu bar, the command to run; a choice without an entry does nothing.
// The searches, printing, import and export and the utilities add their
// entries there.
#pragma once

#include <functional>

namespace browser {

using MenuCommand = std::function<void()>;

// The command of the choice; empty when the choice has none.
MenuCommand MenuCommandFor(int main, int sub);

}  // namespace browser
