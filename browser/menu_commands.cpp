#include "browser/menu_commands.h"

#include <vector>

#include "browser/browser_run.h"
#include "browser/card_edit.h"
#include "cardfile/card_store.h"
#include "print/print_jobs.h"
#include "screen/browser_state.h"
#include "screen/save_failure.h"
#include "search/code_keywords.h"
#include "search/field_search.h"
#include "search/tagged_list.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "transfer/export_dialog.h"
#include "transfer/import_dialog.h"
#include "transfer/import_run.h"
#include "utilities/backup_dialog.h"
#include "utilities/reindex_dialog.h"
#include "utilities/screen_trouble_dialog.h"
#include "utilities/system_info_dialog.h"

namespace browser {
namespace {

enum MainEntry { kUtilities = 1, kSearch, kAdd, kEdit, kDelete, kPrint };

struct MenuTableEntry {
  int main;
  int sub;
  MenuCommand command;
};

// The rebuild with its window. The card shown before stays shown and the
// browse list stands on it, so Up and Down go on from there; when it is in
// no list (the card file had no cards before an import), the first card of
// the rebuilt list is shown.
void Reindex(cardfile::HeldKeys* made_keys = nullptr) {
  utilities::ShowRebuild(made_keys);
  cardfile::CardStore& store = cardfile::Store();
  screen::PositionListAt(store.browse_list, store.CurrentRecNo);
  if (storage::CurrentInList(store.browse_list) != store.CurrentRecNo || store.CurrentRecNo == 0) {
    store.CurrentRecNo = storage::FirstInList(store.browse_list);
  }
}

// An import and a rebuild start from a save, so that a step that cannot be
// completed takes nothing but itself back. A save that fails is told as
// Ctrl+S tells it, the changes kept, and the work is not begun: false.
bool SavedBeforeStep() {
  const storage::SaveFailure failure = cardfile::SaveCardFile();
  if (failure) screen::ShowSaveFailure(failure);
  return !failure;
}

// The import stores cards without keys; it asks for the rebuild when it
// added some, and hands it the keys it made of them. Every file is closed
// before, so the rebuild starts from what is on the disk. The import and its rebuild are one step of the card
// file: a crash in between leaves it as before the import. Cards stored before a short line stay (the step is
// completed, not undone).
void Import() {
  if (!SavedBeforeStep()) return;
  transfer::ImportStep step;
  std::shared_ptr<cardfile::HeldKeys> made_keys;
  const bool rebuild = transfer::ImportCards(&made_keys);
  storage::FlushAllPages();
  storage::CloseAllFiles();
  if (rebuild) Reindex(made_keys.get());
  step.Complete();
}

void Export() {
  if (!transfer::ExportCards()) return;  // its save failed: said, the changes kept
  storage::FlushAllPages();
  storage::CloseAllFiles();
}

const std::vector<MenuTableEntry>& MenuTable() {
  static const std::vector<MenuTableEntry> table = {
      {kUtilities, 1,
       [] {
         if (SavedBeforeStep()) Reindex();
       }},
      {kUtilities, 2, [] { utilities::BackupDataFiles(); }},
      {kUtilities, 3, [] { utilities::ShowSystemInfo(); }},
      {kUtilities, 4, [] { Import(); }},
      {kUtilities, 5, [] { Export(); }},
      {kUtilities, 6, [] { utilities::ScreenTrouble(); }},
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
