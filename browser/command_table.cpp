#include "browser/command_table.h"

#include <vector>

#include "browser/browser_run.h"
#include "browser/card_edit.h"

namespace browser {
namespace {

enum MainEntry { kUtilities = 1, kSearch, kAdd, kEdit, kDelete, kPrint };

struct MenuTableEntry {
  int main;
  int sub;
  MenuCommand command;
};

const std::vector<MenuTableEntry>& MenuTable() {
  static const std::vector<MenuTableEntry> table = {
      // Utilities: 1 Reindex, 2 Backup, 3 System Info, 4 Import (then
      // FlushAllPages, CloseAllFiles and the rebuild if asked), 5 Export
      // (then FlushAllPages, CloseAllFiles), 6 Screen Trouble.
      {kUtilities, 7, [] { Shutdown(); }},
      // Search: 1 Name ... 9 Address, 10 All tagged, 11 Code + Keywords.
      {kAdd, 1, [] { AddCards(); }},
      {kEdit, 1, [] { EditByName(); }},
      {kDelete, 1, [] { DeleteByName(); }},
      // Print: 1-3 labels and 10 index cards, 4-6 envelopes and 9 post
      // cards, 7-8 the books; each reads the sub-entry from the menu position.
  };
  return table;
}

}  // namespace

MenuCommand MenuCommandFor(int main, int sub) {
  for (const MenuTableEntry& entry : MenuTable()) {
    if (entry.main == main && entry.sub == sub) return entry.command;
  }
  return {};
}

void RunMassDelete() {
  // The mass delete comes with the tagged-list searches.
}

}  // namespace browser
