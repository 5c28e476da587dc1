// Runs a shell command for a test and gives back what it wrote on standard
// output, with its exit status in `code` (-1 when it could not be started).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string CommandOutput(const std::string& command, int& code) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    code = -1;
    return out;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  code = ::pclose(pipe);
  return out;
}

}  // namespace testsupport
