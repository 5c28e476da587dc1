#include "platform/drives.h"

#include <cstdlib>

#include "platform/user_dirs.h"

namespace platform {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<char> MappedDriveOf(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return std::nullopt;
  const char letter = Upper(name[0]);
  if (letter != 'A' && letter != 'B') return std::nullopt;
  return letter;
}

std::optional<std::string> DriveFolder(char letter) {
  letter = Upper(letter);
  if (letter != 'A' && letter != 'B') return std::nullopt;
  const std::string variable = std::string(kDriveVariablePrefix) + letter;
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

namespace {

// The home folder without a trailing "/"; empty when none is known.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = home != nullptr && home[0] == '/' ? std::string(home) : AccountHomeDirectory();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<std::string> HostFileName(std::string_view name) {
  if (name == "~" || name.starts_with("~/")) {
    const std::string home = HomeFolder();
    if (!home.empty()) return home == "/" ? std::string(name.substr(1)) : home + std::string(name.substr(1));
  }
  const std::optional<char> drive = MappedDriveOf(name);
  if (!drive) return std::string(name);
  std::optional<std::string> folder = DriveFolder(*drive);
  if (!folder) return std::nullopt;
  std::string rest(name.substr(2));
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  std::size_t start = 0;
  while (start < rest.size() && rest[start] == '/') ++start;
  rest.erase(0, start);
  if (rest.empty()) return folder;
  return *folder == "/" ? "/" + rest : *folder + "/" + rest;
}

}  // namespace platform
