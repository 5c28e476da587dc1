#include "browser/menu_commands.h"

#include <vector>

#include "browser/browser_run.h"
#include "browser/card_edit.h"
#include "print/print_jobs.h"
#include "search/code_keywords.h"
#include "search/field_search.h"
#include "search/tagged_list.h"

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
      {kSearch, 1, [] { search::SearchByName(); }},
      {kSearch, 2, [] { search::SearchByCompany(); }},
      {kSearch, 3, [] { search::SearchByCity(); }},
      {kSearch, 4, [] { search::SearchByState(); }},
      {kSearch, 5, [] { search::SearchByZip(); }},
      {kSearch, 6, [] { search::SearchByCode(); }},
      {kSearch, 7, [] { search::SearchByKeywords(); }},
      {kSearch, 8, [] { search::SearchByPhone(); }},
      {kSearch, 9, [] { search::SearchByAddress(); }},
      {kSearch, 10, [] { search::ListTagged(); }},
      {kSearch, 11, [] { search::SearchCodeKeywords(); }},
      {kAdd, 1, [] { AddCards(); }},
      {kEdit, 1, [] { EditByName(); }},
      {kDelete, 1, [] { DeleteByName(); }},
      // Print: 1-3 labels, 4-6 envelopes, 7-8 the books, 9 post cards and
      // 10 index cards; the sub-entry names the layout.
      {kPrint, 1, [] { print::RunPrintJob(1); }},
      {kPrint, 2, [] { print::RunPrintJob(2); }},
      {kPrint, 3, [] { print::RunPrintJob(3); }},
      {kPrint, 4, [] { print::RunPrintJob(4); }},
      {kPrint, 5, [] { print::RunPrintJob(5); }},
      {kPrint, 6, [] { print::RunPrintJob(6); }},
      {kPrint, 7, [] { print::RunPrintJob(7); }},
      {kPrint, 8, [] { print::RunPrintJob(8); }},
      {kPrint, 9, [] { print::RunPrintJob(9); }},
      {kPrint, 10, [] { print::RunPrintJob(10); }},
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

}  // namespace browser
