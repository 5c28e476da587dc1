#include <algorithm>
#include <string>

#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "cardtool/file_kinds.h"
#include "cardtool/verify.h"
#include "storage/btree_index.h"
#include "storage/fixed_file.h"
#include "storage/var_file.h"

namespace cardtool {
namespace {

// A badly damaged file could give a line for every page; the first ones say
// enough.
constexpr std::size_t kMaxLinesPerFile = 200;

Faults VerifyFile(const std::string& name, platform::FileGuard guard) {
  Faults faults;
  PageReader reader;
  std::string error;
  if (!reader.Open(name, &error, guard)) return {error};
  PageBytes page0;
  if (!reader.Read(0, &page0)) return {"shorter than one page"};
  if (reader.trailing_bytes() != 0) {
    faults.push_back(std::to_string(reader.trailing_bytes()) + " bytes after the last whole page");
  }
  switch (FileKind(page0)) {
    case storage::kIndexFileKind:
      VerifyIndexFile(reader, page0, faults);
      break;
    case storage::kFixedFileKind:
      VerifyFixedFile(reader, page0, faults);
      break;
    case storage::kVarFileKind:
      VerifyVarFile(reader, page0, faults);
      break;
    default:
      faults.push_back("file kind " + std::to_string(FileKind(page0)) + " is not a page file's");
  }
  return faults;
}

}  // namespace

std::string RunText(std::int64_t first, std::int64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(last);
}

int VerifyCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  int status = 0;
  for (const std::string& name : args) {
    platform::DirectoryLock lock;
    if (!LockCardFile(DirectoryOfFile(name), CardAccess::kRead, lock, err)) {
      status = 1;
      continue;
    }
    status = std::max(status, VerifyFiles(std::span<const std::string>(&name, 1), out));
  }
  return status;
}

int VerifyFiles(CommandArgs args, std::ostream& out, platform::FileGuard guard) {
  int status = 0;
  for (const std::string& name : args) {
    Faults faults = VerifyFile(name, guard);
    if (faults.empty()) {
      out << name << ": ok\n";
      continue;
    }
    status = 1;
    for (std::size_t i = 0; i < faults.size() && i < kMaxLinesPerFile; ++i) {
      out << name << ": " << faults[i] << "\n";
    }
    if (faults.size() > kMaxLinesPerFile) {
      out << name << ": " << faults.size() - kMaxLinesPerFile << " more faults\n";
    }
  }
  return status;
}

}  // namespace cardtool
