// What the tools know of each kind of page file: its name, and reading the
// head of its parameter record from page 0.
#pragma once

#include <cstdint>
#include <string>

#include "cardtool/page_reader.h"

namespace cardtool {

// The kind byte of the parameter record's head.
std::uint8_t FileKind(const PageBytes& page0);
std::string KindName(std::uint8_t kind);

// The version text at byte 256 as readable text.
std::string VersionText(const PageBytes& page0);

}  // namespace cardtool
