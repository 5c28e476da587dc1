#include "platform/file_trust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Links followed before a name counts as going round (as the kernel does).
constexpr int kMaxLinks = 40;

std::vector<char> NameBuffer() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

// The group is the user's private one: named as the user, its only listed
// member (if any) the user.
bool IsPrivateGroup(gid_t gid) {
  std::vector<char> user_buffer = NameBuffer();
  struct passwd user {};
  struct passwd* found_user = nullptr;
  if (::getpwuid_r(::geteuid(), &user, user_buffer.data(), user_buffer.size(), &found_user) != 0 ||
      found_user == nullptr || user.pw_gid != gid) {
    return false;
  }
  std::vector<char> group_buffer(16384);
  struct group group {};
  struct group* found_group = nullptr;
  int error;
  while ((error = ::getgrgid_r(gid, &group, group_buffer.data(), group_buffer.size(), &found_group)) ==
         ERANGE) {
    group_buffer.resize(group_buffer.size() * 2);
  }
  if (error != 0 || found_group == nullptr || std::string(group.gr_name) != user.pw_name) return false;
  for (char** member = group.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (std::string(*member) != user.pw_name) return false;
  }
  return true;
}

}  // namespace

FolderTrust CheckFolderTrust(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return FolderTrust::kMissing;
  }
  if (info.st_uid != ::geteuid()) return FolderTrust::kOtherOwner;
  if ((info.st_mode & S_ISVTX) != 0) return FolderTrust::kTrusted;
  if ((info.st_mode & S_IWOTH) != 0) return FolderTrust::kOthersMayWrite;
  if ((info.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(info.st_gid)) return FolderTrust::kOthersMayWrite;
  return FolderTrust::kTrusted;
}

std::string_view FolderTrustReason(FolderTrust trust) {
  switch (trust) {
    case FolderTrust::kTrusted:
      return {};
    case FolderTrust::kMissing:
      return "there is no such folder";
    case FolderTrust::kOtherOwner:
      return "the folder belongs to another user";
    case FolderTrust::kOthersMayWrite:
      return "other users may write in the folder";
  }
  return {};
}

bool IsOwnRegularFile(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool MayChangeFiles(const std::string& dir, const std::vector<std::string>& files) {
  const char* folder = dir.empty() ? "." : dir.c_str();
  if (::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) return false;
  for (const std::string& name : files) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) continue;  // made later, in the folder
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  }
  return true;
}

std::string ResolvedFileName(const std::string& name) {
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  if (error) return {};
  for (int links = 0; links <= kMaxLinks; ++links) {
    const fs::path last = path.filename();
    if (last.empty() || last == "." || last == "..") {
      const fs::path folder = fs::canonical(path, error);
      return error ? std::string() : folder.string();
    }
    const fs::path folder = fs::canonical(path.parent_path(), error);
    if (error) return {};
    path = folder / last;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path.string();
    const fs::path target = fs::read_symlink(path, error);
    if (error) return {};
    path = target.is_absolute() ? target : folder / target;
  }
  return {};
}

}  // namespace platform
