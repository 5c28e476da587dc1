// The small file helpers the engine's parts share.
//
// FileExists is a directory search that admits every kind of entry, so
// wildcards act as in any search. CreatePageFile makes a new, empty page file
// and leaves it open in the table. DeleteStorageFile lets the page pool forget
// the file's pages unwritten, closes it and deletes it; a deletion that fails
// is not reported and the file stays. DiscardStorageFile does the same for a
// file whose bytes no longer matter (a record list's spill file as the list
// goes), reporting nothing at all, so it is safe while the program unwinds
// and even once the engine is gone. MakeTempFileName draws names of the
// form directory + "xxx" + a number from 1 to 65534 right-aligned in five
// characters (blank-padded) + extension, until one names no existing file.
#pragma once

#include <string>

namespace storage {

bool FileExists(const std::string& name);
void CreatePageFile(const std::string& name);
void DeleteStorageFile(const std::string& name);
void DiscardStorageFile(const std::string& name) noexcept;
std::string MakeTempFileName(const std::string& directory, const std::string& extension);

}  // namespace storage
