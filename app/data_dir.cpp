#include "app/data_dir.h"

#include <array>

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataHomeVariable = "XDG_DATA_HOME";
constexpr std::string_view kHomeVariable = "HOME";
constexpr std::string_view kDefaultDataHome = ".local/share";
constexpr std::string_view kDataSubdir = "cardello";

// The system's program directories, compared with the resolved directory
// (on a merged /usr, /bin resolves to /usr/bin).
constexpr std::array<std::string_view, 8> kSystemProgramDirs = {
    "/usr/bin/",   "/usr/sbin/",        "/usr/local/bin/", "/usr/local/sbin/",
    "/usr/games/", "/usr/local/games/", "/bin/",           "/sbin/",
};

std::string WithSlash(std::string text) {
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace

std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

std::optional<std::string> NamedDataDir(const std::vector<std::string>& environment,
                                        const fs::path& current_dir) {
  const std::string value = EnvironmentValue(environment, kCardDirVariable);
  if (value.empty()) return std::nullopt;
  fs::path dir(value);
  if (dir.is_relative()) {
    if (current_dir.empty()) return std::nullopt;
    dir = current_dir / dir;
  }
  return WithSlash(dir.string());
}

bool KeepsCardFileBeside(std::string_view program_dir, bool writable) {
  if (!writable) return false;
  for (std::string_view system_dir : kSystemProgramDirs) {
    if (program_dir == system_dir) return false;
  }
  return true;
}

std::optional<std::string> UserDataDir(const std::vector<std::string>& environment,
                                       std::string_view account_home) {
  // Relative values are to be ignored, as if the variable were unset.
  const fs::path data_home(EnvironmentValue(environment, kDataHomeVariable));
  if (data_home.is_absolute()) return WithSlash((data_home / kDataSubdir).string());
  fs::path home(EnvironmentValue(environment, kHomeVariable));
  if (!home.is_absolute()) home = fs::path(account_home);
  if (!home.is_absolute()) return std::nullopt;
  return WithSlash((home / kDefaultDataHome / kDataSubdir).string());
}

}  // namespace app
