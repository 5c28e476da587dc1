// What the tools know of each kind of page file: its name, and reading its
// parameter record from page 0.
#pragma once

#include <cstdint>
#include <string>

#include "tools/page_reader.h"

namespace tools {

// The kind byte (offset 275) names the file's kind.
inline constexpr int kKindOffset = 275;

std::string KindName(std::uint8_t kind);

// The version text at byte 256 as readable text.
std::string VersionText(const PageBytes& page0);

}  // namespace tools
