#include "storage/file_helpers.h"

#include <cstdio>

#include "platform/dos_file.h"
#include "platform/file_search.h"
#include "storage/engine.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/journal_hooks.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace storage {

bool FileExists(const std::string& name) { return platform::AnyFileMatches(name); }

void CreatePageFile(const std::string& name) {
  DeleteStorageFile(name);
  RewriteUntypedFile(name, 512);
}

void DeleteStorageFile(const std::string& name) {
  RaiseFileGeneration(name);
  if (!FileExists(name)) return;
  DropFilePages(name);
  CloseFile(name);
  if (JournalTakesDeletion(name)) return;  // rollback journal: the saved version went aside
  platform::EraseFile(name);               // not checked: a file that cannot go stays
}

void DiscardStorageFile(const std::string& name) noexcept {
  if (EngineExists()) {
    RaiseFileGeneration(name);
    DropFilePages(name);
    CloseFileUnchecked(name);
  }
  platform::EraseFile(name);  // not checked, as above
}

std::string MakeTempFileName(const std::string& directory, const std::string& extension) {
  for (;;) {
    char number[8];
    std::snprintf(number, sizeof number, "%5d", RandomNumber());
    std::string name = directory + "xxx" + number + extension;
    if (!FileExists(name)) return name;
  }
}

}  // namespace storage
