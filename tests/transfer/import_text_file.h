// The card-file fixture, and a text file imported the way the import dialog
// reads it. Shared by the import and export tests.
#pragma once

#include <fstream>
#include <string>

#include "support/card_file_fixture.h"
#include "transfer/comma_reader.h"
#include "transfer/import_run.h"

namespace cardfiletest {

// Imports a text file with the automatic conversion.
inline transfer::BatchImport ImportTextFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  const bool utf8 = transfer::IsUtf8Text(in);
  transfer::CommaRecordReader reader(in);
  return transfer::ImportBatch(reader, transfer::AutomaticMapping(), utf8);
}

}  // namespace cardfiletest
