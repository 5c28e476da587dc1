// Whether a folder or a file may be trusted with the program's own files,
// and what a name reaches.
//
// "This user" is the effective user: the one whose rights the files are
// made and opened with.
//
// A folder is trusted with a card file when this user owns it and no other
// user may write in it. Write permission for others, or for a group, lets
// another user put names in it, so it is refused, with two exceptions: a
// sticky folder of this user's (others may add names there but neither
// remove nor rename this user's files, and the guarded opens of dos_file.h
// refuse whatever they planted), and a group that is this user's private
// group (named as the user, no other member listed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FolderTrust {
  kTrusted,
  kMissing,         // not there, or not a folder
  kOtherOwner,      // another user owns it
  kOthersMayWrite,  // another user may write in it, and it is not sticky
};

FolderTrust CheckFolderTrust(const std::string& dir);
// Why a folder is not trusted, in words ("the folder belongs to another
// user"); empty for kTrusted.
std::string_view FolderTrustReason(FolderTrust trust);

// True when the name is a regular file of this user's (a link is not).
bool IsOwnRegularFile(const std::string& name);

// True when this user may make and change files in the folder and may write
// each of the named files that exist (false on a read-only mount too).
bool MayChangeFiles(const std::string& dir, const std::vector<std::string>& files);

// The file a name reaches once every link is followed, whether that file
// exists or not: an absolute name whose folder part is canonical and whose
// last part is not a link. Empty when its folder does not exist or the
// links go round.
std::string ResolvedFileName(const std::string& name);

}  // namespace platform
