// Directories as the user's account sees them: whether the program may write
// one, making a private one, and the account's home.
#pragma once

#include <string>

namespace platform {

// True when this process may create files in `dir`: it is a directory, the
// effective user has write and search rights there, and its file system is
// not mounted read-only.
bool DirectoryWritable(const std::string& dir);

// Makes `dir` and each missing directory above it with mode 0700 (less what
// the umask takes away); directories that exist keep their mode. Returns 0
// when `dir` is a directory afterwards, otherwise the errno of the failure
// (ENOTDIR when something else has the name).
int MakePrivateDirectories(const std::string& dir);

// The home directory of the account in the user database; empty when it
// cannot be known.
std::string AccountHomeDirectory();

}  // namespace platform
