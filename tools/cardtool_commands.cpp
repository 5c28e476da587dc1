#include <array>

#include "tools/cardtool.h"

namespace tools {
namespace {

constexpr std::array kCommands = {
    Command{"dump", "FILE", 1, 1, DumpCommand},
    // Both verify lines run the same function, which tells a directory from files.
    Command{"verify", "FILE...", 1, -1, VerifyCardFileCommand},
    Command{"verify", "DIR", 1, 1, VerifyCardFileCommand},
    Command{"import", "CSV DIR", 2, 2, ImportCommand},
    Command{"export", "DIR [--tagged] [--order last|company|city|state|zip|code|note] [-o FILE]", 1, 6,
            ExportCommand},
    Command{"reindex", "DIR", 1, 1, ReindexCommand},
    Command{"list", "DIR", 1, 1, ListCommand},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

std::string UsageLine() {
  std::string line = "usage: cardtool";
  bool first = true;
  for (const Command& c : Commands()) {
    line += first ? " " : " | ";
    line += std::string(c.name) + " " + std::string(c.arguments);
    first = false;
  }
  return line;
}

int RunCardtool(std::span<const std::string> argv, std::ostream& out, std::ostream& err) {
  if (argv.size() >= 2) {
    for (const Command& c : Commands()) {
      if (argv[1] != c.name) continue;
      auto count = static_cast<int>(argv.size()) - 2;
      if (count < c.min_args || (c.max_args >= 0 && count > c.max_args)) break;
      return c.run(argv.subspan(2), out, err);
    }
  }
  err << UsageLine() << "\n";
  return 2;
}

}  // namespace tools
