// The small file helpers the engine's parts share.
//
// FileExists is a directory search that admits every kind of entry, so
// wildcards act as in any search. CreatePageFile makes a new, empty page file
// and leaves it open in the table; one it makes in place of an earlier file
// keeps that file's permissions. DeleteStorageFile lets the page pool forget
// the file's pages unwritten, closes it and deletes it; a deletion that fails
// is not reported and the file stays. DiscardStorageFile does the same for a
// file whose bytes no longer matter (a record list's spill file as the list
// goes), reporting nothing at all, so it is safe while the program unwinds
// and even once the engine is gone. MakeTempFileName draws names of the
// form directory + "xxx" + a number from 1 to 65534 right-aligned in five
// characters (blank-padded) + extension, until one names no existing file;
// after a thousand taken names it tries every number once, and when all are
// taken it ends in the I/O error report ("MakeTempFileName", access denied,
// as a full DOS directory refused a new file) instead of searching for ever.
// TempFileName is the name of one number; RemoveTempFiles deletes every file
// of that form in the directory (what a run that ended early left behind:
// only while nothing else may be using them).
#pragma once

#include <string>
#include <string_view>

namespace storage {

bool FileExists(const std::string& name);
void CreatePageFile(const std::string& name);
void DeleteStorageFile(const std::string& name);
void DiscardStorageFile(const std::string& name) noexcept;
std::string TempFileName(const std::string& directory, int number, const std::string& extension);
std::string MakeTempFileName(const std::string& directory, const std::string& extension);
// MakeTempFileName with the numbers 1 to `count` only (the program's is
// 65534), so that tests can fill every name.
std::string MakeTempFileNameWithin(const std::string& directory, const std::string& extension, int count);
void RemoveTempFiles(const std::string& directory, const std::string& extension);
// True when a bare name has the form MakeTempFileName gives.
bool IsTempFileName(std::string_view bare, std::string_view extension);

}  // namespace storage
