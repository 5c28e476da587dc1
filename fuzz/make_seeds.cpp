// Writes a fuzz target's seed corpus into DIRECTORY (emptied first, so that a
// run starts from the same corpus every time), each seed behind its selector
// byte:
//   storage:  small index, fixed-length and variable-length files made by the
//             engine itself (fuzz_files.h);
//   cardtool: every file of the sample card file (sample_card_file.h).
// Usage: make_seeds storage|cardtool DIRECTORY

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/sample_card_file.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/fixed_file.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteSeed(const std::filesystem::path& dir, const std::string& seed_name, const std::string& file,
               std::uint8_t selector) {
  storage::FlushAllPages();
  storage::CloseAllFiles();
  std::ifstream in(file, std::ios::binary);
  Bytes bytes(std::istreambuf_iterator<char>(in), {});
  std::ofstream out(dir / seed_name, std::ios::binary | std::ios::trunc);
  out.put(static_cast<char>(selector));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void StorageSeeds(const std::filesystem::path& dir) {
  std::filesystem::path work = dir / "work.tmp";
  std::string file = work.string();

  storage::CreateIndex(file, 26, storage::kKeyString);
  WriteSeed(dir, "index-empty", file, 0);
  for (int i = 0; i < 40; ++i) storage::InsertKey(file, i + 1, "K" + std::to_string(i % 17));
  WriteSeed(dir, "index-two-levels", file, 3);
  storage::CreateIndex(file, 122, storage::kKeyString);
  for (int i = 0; i < 30; ++i) storage::InsertKey(file, i + 1, "K" + std::to_string(i));
  WriteSeed(dir, "index-deep", file, 6);

  storage::CreateFixedFile(file, 744);
  storage::AddFixedRecord(file, Bytes(744, 7));
  WriteSeed(dir, "fixed-note-pad", file, 1);
  storage::CreateFixedFile(file, 100);
  for (int i = 0; i < 7; ++i) storage::AddFixedRecord(file, Bytes(100, static_cast<std::uint8_t>(i)));
  WriteSeed(dir, "fixed-small", file, 4);

  storage::CreateVarFile(file);
  for (int i = 0; i < 60; ++i)
    storage::AddVarRecord(file, Bytes(20 + i * 13 % 300, static_cast<std::uint8_t>(i)));
  for (int i = 1; i < 60; i += 3) storage::DeleteVarRecord(file, i);
  WriteSeed(dir, "var-gaps", file, 2);

  std::filesystem::remove(work);
}

void CardtoolSeeds(const std::filesystem::path& dir) {
  const std::filesystem::path sample = dir / "sample.tmp";
  std::filesystem::create_directories(sample);
  fuzzing::MakeSampleCardFile(sample.string() + "/");
  for (int n = 0; n < fuzzing::kCardFiles; ++n) {
    const std::string bare(cardfile::BareFileName(fuzzing::CardFileOf(static_cast<std::uint8_t>(n))));
    WriteSeed(dir, bare, (sample / bare).string(), static_cast<std::uint8_t>(n));
  }
  std::filesystem::remove_all(sample);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string target = argc == 3 ? argv[1] : "";
  if (target != "storage" && target != "cardtool") {
    std::cerr << "usage: make_seeds storage|cardtool DIRECTORY\n";
    return 2;
  }
  std::filesystem::path dir = argv[2];
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  storage::ResetStorageEngine();
  if (target == "storage") {
    StorageSeeds(dir);
  } else {
    CardtoolSeeds(dir);
  }
  return 0;
}
