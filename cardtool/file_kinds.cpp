#include "cardtool/file_kinds.h"

#include <algorithm>

#include "storage/index_keys.h"
#include "storage/page_file.h"

namespace cardtool {

std::uint8_t FileKind(const PageBytes& page0) { return storage::DecodeParameterHead(page0).kind; }

std::string KindName(std::uint8_t kind) {
  switch (kind) {
    case storage::kIndexFileKind:
      return "index file";
    case storage::kFixedFileKind:
      return "fixed-length data file";
    case storage::kVarFileKind:
      return "variable-length data file";
    default:
      return "unknown kind";
  }
}

std::string VersionText(const PageBytes& page0) {
  // The version text is a string[6]; KeyText shows it with any odd bytes escaped.
  std::uint8_t text[storage::kVersionSize];
  std::copy_n(page0.begin() + storage::kVersionOffset, sizeof text, text);
  text[0] = std::min<std::uint8_t>(text[0], 6);
  return storage::KeyText(storage::kKeyString, storage::kVersionSize, text);
}

}  // namespace cardtool
