#include "cardtool/file_kinds.h"

#include <algorithm>

#include "storage/index_keys.h"
#include "storage/page_file.h"

namespace cardtool {

std::uint8_t FileKind(const PageBytes& page0) { return storage::DecodeParameterHead(page0).kind; }

std::string KindName(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return "index file";
    case 1:
      return "fixed-length data file";
    case 2:
      return "variable-length data file";
    default:
      return "unknown kind";
  }
}

std::string VersionText(const PageBytes& page0) {
  // The version text is a string[6]; KeyText shows it with any odd bytes escaped.
  std::uint8_t text[7];
  std::copy_n(page0.begin() + storage::kVersionOffset, sizeof text, text);
  text[0] = std::min<std::uint8_t>(text[0], 6);
  return storage::KeyText(storage::kKeyString, 7, text);
}

}  // namespace cardtool
