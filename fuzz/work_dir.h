// A fresh temporary directory for a fuzz target, made its current directory
// on first use and removed at the end. The target then names its files
// relative to it, so that the same input meets the same names on every run:
// names feed the engine's hash table, and a random directory in them would
// change the coverage, and with it what a fixed seed finds. (For the same
// reason the targets fix the engine's time-of-day seed.)
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline void EnterWorkDirectory() {
  static const bool entered = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "rizo3-fuzz-XXXXXX").string();
    const char* dir = ::mkdtemp(pattern.data());
    if (dir == nullptr || ::chdir(dir) != 0) std::abort();
    static std::string made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
      std::filesystem::remove_all(made, ignored);
    });
    return true;
  }();
  (void)entered;
}

}  // namespace fuzzing
