// The card-file fixture, and a text file imported the way the import dialog
// reads it. Shared by the import and export tests.
#pragma once

#include <string>

#include "storage/open_file_table.h"
#include "storage/text_file.h"
#include "support/card_file_fixture.h"
#include "transfer/import_run.h"

namespace cardfiletest {

// Imports a text file with the automatic conversion, through the engine's
// text files.
inline transfer::BatchImport ImportTextFile(const std::string& name) {
  storage::TextFile file;
  storage::OpenTextFile(name, file);
  transfer::BatchImport batch = transfer::ImportBatch(transfer::LinesOf(file), transfer::AutomaticMapping());
  storage::CloseFile(name);
  return batch;
}

}  // namespace cardfiletest
