// The input of the storage fuzz target, shared with the seed maker.
//
// An input is one selector byte and the image of a page file. The selector's
// value mod 3 names the kind of file the target treats the image as (0 index,
// 1 fixed-length, 2 variable-length data file); its value div 3 picks the
// pool size, so replacement and write-back run too. (The cardtool target's
// input: sample_card_file.h.)
#pragma once

#include <cstdint>

namespace fuzzing {

enum class FileKind : std::uint8_t { kIndex = 0, kFixed = 1, kVar = 2 };

inline FileKind KindOf(std::uint8_t selector) { return static_cast<FileKind>(selector % 3); }
inline std::uint16_t PoolSizeOf(std::uint8_t selector) {
  return static_cast<std::uint16_t>(2 + selector / 3 % 16);
}

}  // namespace fuzzing
