#include "platform/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/file_fault.h"

namespace platform {
namespace {

unsigned AttributesOf(std::string_view last_part, const struct stat& info) {
  unsigned attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttrDirectory;
  } else {
    attributes |= kAttrArchive;
  }
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!last_part.empty() && last_part[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

// DOS left hidden, system and directory entries out unless asked for.
bool Admitted(unsigned entry, unsigned mask) {
  unsigned special = entry & (kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume);
  return (special & ~mask) == 0;
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Iterative glob with one backtrack point for the last "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void SplitPath(const std::string& path, std::string* dir, std::string* last) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir->assign(1, '.');
    *last = path;
  } else {
    dir->assign(path, 0, slash == 0 ? 1 : slash);
    last->assign(path, slash + 1, std::string::npos);
  }
}

}  // namespace

int GetFileAttributes(const std::string& name, unsigned* attributes) {
  *attributes = 0;
  if (int fault = TakeFileFault(FileOp::kGetAttributes, name)) return fault;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return DosErrorFromErrno(errno, true, name);
  std::string dir, last;
  SplitPath(name, &dir, &last);
  *attributes = AttributesOf(last, info);
  return kDosOk;
}

int SetFileAttributes(const std::string& name, unsigned attributes) {
  if (int fault = TakeFileFault(FileOp::kSetAttributes, name)) return fault;
  if (attributes & (kAttrDirectory | kAttrVolume)) return kDosAccessDenied;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return DosErrorFromErrno(errno, false, name);
  mode_t mode = info.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (::chmod(name.c_str(), mode) != 0) return DosErrorFromErrno(errno, false, name);
  return kDosOk;
}

int FindFiles(const std::string& pattern, unsigned attributes, std::vector<FoundFile>* found) {
  found->clear();
  if (int fault = TakeFileFault(FileOp::kFind, pattern)) return fault;
  std::string dir, last;
  SplitPath(pattern, &dir, &last);
  if (last.empty()) return kDosNoMoreFiles;

  if (!HasWildcards(last)) {
    struct stat info {};
    if (::stat(pattern.c_str(), &info) != 0) {
      int error = DosErrorFromErrno(errno, true, pattern);
      return error == kDosFileNotFound ? kDosNoMoreFiles : error;
    }
    unsigned entry = AttributesOf(last, info);
    if (!Admitted(entry, attributes)) return kDosNoMoreFiles;
    found->push_back(FoundFile{last, entry, static_cast<std::int64_t>(info.st_size)});
    return kDosOk;
  }

  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) {
    int error = DosErrorFromErrno(errno, true, dir);
    return error == kDosFileNotFound ? kDosPathNotFound : error;
  }
  while (const dirent* item = ::readdir(handle)) {
    std::string_view entry_name = item->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (!Matches(last, entry_name)) continue;
    std::string full = dir;
    full += '/';
    full.append(entry_name);
    struct stat info {};
    if (::stat(full.c_str(), &info) != 0) continue;  // vanished or a dangling link
    unsigned entry = AttributesOf(entry_name, info);
    if (!Admitted(entry, attributes)) continue;
    found->push_back(FoundFile{std::string(entry_name), entry, static_cast<std::int64_t>(info.st_size)});
  }
  ::closedir(handle);
  std::sort(found->begin(), found->end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found->empty() ? kDosNoMoreFiles : kDosOk;
}

bool AnyFileMatches(const std::string& pattern) {
  std::vector<FoundFile> found;
  return FindFiles(pattern, kAttrAnyEntry, &found) == kDosOk;
}

}  // namespace platform
