// The work directory of a fuzz target: made on first use, removed at the end.
//
// Its name is the same on every run (the temporary directory, then
// "rizo3-fuzz-", the target's name and the lowest number not taken by
// another run), so that the same input meets the same file names each time:
// names feed the engine's hash table, and a random part in them would change
// the coverage, and with it what a fixed seed finds. (For the same reason
// the targets fix the engine's time-of-day seed.)
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

// The directory, ending in "/".
inline const std::string& WorkDirectory(const std::string& target) {
  static const std::string made = [&target] {
    const std::string base =
        (std::filesystem::temp_directory_path() / ("rizo3-fuzz-" + target + "-")).string();
    for (int n = 0;; ++n) {
      std::string dir = base + std::to_string(n);
      if (::mkdir(dir.c_str(), 0700) == 0) return dir;
      if (errno != EEXIST) std::abort();
    }
  }();
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  static const std::string with_slash = made + "/";
  return with_slash;
}

}  // namespace fuzzing
