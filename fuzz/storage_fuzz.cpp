// Opens mutated index and data files with the storage engine. Whatever the
// bytes, the engine must end through its error report (caught here) or
// succeed: never crash, hang, touch memory it does not own or leave a spill
// file behind. (cardtool_fuzz reads such files with cardtool.)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/work_dir.h"
#include "platform/clock.h"
#include "platform/exit_chain.h"
#include "platform/report_output.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/fixed_file.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "storage/var_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Walks the answer far enough to cross a spill page, then clears it.
void Collect(storage::RecordList& list) {
  std::int32_t n = storage::FirstInList(list);
  for (int k = 0; n != 0 && k < 300; ++k) n = storage::NextInList(list);
  storage::ClearList(list);
}

void IndexOperations(const std::string& name) {
  storage::RecordList list;
  storage::FindKeys(name, "", storage::KeyCondition::kAllKeys, list);
  Collect(list);
  storage::FindKeys(name, "K1", storage::KeyCondition::kKeysEqual, list);
  Collect(list);
  storage::FindKeys(name, "K5", storage::KeyCondition::kKeysLessOrEqual, list);
  Collect(list);
  storage::MatchKeys(name, "K", storage::MatchMode::kBeginsWith, list);
  Collect(list);
  storage::MatchKeys(name, "1", storage::MatchMode::kContains, list);
  Collect(list);
  storage::MatchKeysAt(name, "1", 2, list);
  Collect(list);
  for (int i = 0; i < 40; ++i) storage::InsertKey(name, 1 + i % 7, "K" + std::to_string(i % 13));
  storage::DeleteKey(name, 3, "K3");
  storage::DeleteKey(name, 0, "K1");
  storage::FlushAllPages();
}

void FixedOperations(const std::string& name) {
  storage::RecordList list;
  storage::ListFixedRecords(name, list);
  Collect(list);
  Bytes record(65535, 0x5A);
  for (std::int32_t n = 1; n <= 4; ++n) storage::GetFixedRecord(name, n, record);
  std::int32_t added = storage::AddFixedRecord(name, record);
  storage::PutFixedRecord(name, added, record);
  storage::PutFixedRecord(name, 1, record);
  storage::FlushAllPages();
}

void VarOperations(const std::string& name) {
  storage::RecordList list;
  storage::ListVarRecords(name, list);
  Collect(list);
  Bytes buffer(65535, 0);
  for (std::int32_t n = 1; n <= 8; ++n) storage::GetVarRecord(name, n, buffer);
  storage::AddVarRecord(name, Bytes(300, 1));
  storage::PutVarRecord(name, 1, Bytes(700, 2));
  storage::DeleteVarRecord(name, 2);
  storage::AddVarRecord(name, Bytes(20, 3));
  storage::LastVarRecordNumber(name);
  storage::FlushAllPages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  platform::FixTimeOfDaySeed(1);  // every engine draws the same spill file names
  const std::string& dir = fuzzing::WorkDirectory("storage");
  const std::string name = dir + "fuzz.dat";
  std::uint8_t selector = data[0];

  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

  platform::SetReportOutput([](std::string_view) {}, [] {});
  storage::ResetStorageEngine();
  storage::SetPoolSize(fuzzing::PoolSizeOf(selector));
  storage::SetMaxOpenFiles(2);
  storage::SetSpillDirectory(dir);
  try {
    switch (fuzzing::KindOf(selector)) {
      case fuzzing::FileKind::kIndex:
        IndexOperations(name);
        break;
      case fuzzing::FileKind::kFixed:
        FixedOperations(name);
        break;
      case fuzzing::FileKind::kVar:
        VarOperations(name);
        break;
    }
  } catch (const platform::ProgramEnd&) {
    // The error report ended the operation, as it must for a damaged file.
  }
  storage::ResetStorageEngine();
  // The lists are gone, and their spill files with them, also those of the
  // lists the report cut short.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.path().extension() == ".LRF") {
      std::fprintf(stderr, "spill file left behind: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  return 0;
}
