// File attributes and directory search, in DOS terms.
//
// Attributes are the DOS bits below. On Linux a file is read-only when its
// owner may not write it, hidden when its name begins with a dot, a directory
// when it is one, and every other entry carries the archive bit; nothing is a
// system file or a volume label.
//
// A search pattern is a path whose last part may hold the wildcards "*" (any
// run of characters) and "?" (one character); "*.*" matches every name, dots
// or not, as it did under DOS. Names compare exactly (letter case counts). As
// in a DOS search, ordinary entries are always found, and hidden, system and
// directory entries only when the attribute mask asks for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned kAttrReadOnly = 0x01;
inline constexpr unsigned kAttrHidden = 0x02;
inline constexpr unsigned kAttrSystem = 0x04;
inline constexpr unsigned kAttrVolume = 0x08;
inline constexpr unsigned kAttrDirectory = 0x10;
inline constexpr unsigned kAttrArchive = 0x20;
// Every kind of entry.
inline constexpr unsigned kAttrAnyEntry = 0x3F;

int GetFileAttributes(const std::string& name, unsigned* attributes);
// Only the read-only bit has a Linux meaning; hidden, system and archive are
// accepted and ignored. Directory or volume bits are refused (5).
int SetFileAttributes(const std::string& name, unsigned attributes);

struct FoundFile {
  std::string name;  // the last part only
  unsigned attributes = 0;
  std::int64_t size = 0;
};

// The entries that match, sorted by name: 0 when at least one matched, 18
// (no more files) when none did, 3 when the directory part does not exist.
int FindFiles(const std::string& pattern, unsigned attributes, std::vector<FoundFile>* found);

// True when a search with every attribute finds an entry.
bool AnyFileMatches(const std::string& pattern);

}  // namespace platform
