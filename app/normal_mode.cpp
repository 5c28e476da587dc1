#include "app/normal_mode.h"

#include <cstdio>
#include <utility>

#include "browser/browser_run.h"
#include "platform/exit_chain.h"
#include "platform/terminal/terminal_host.h"

namespace app {
namespace {

std::function<void()> g_runner;

}  // namespace

void RunNormalMode() {
  if (g_runner) {
    g_runner();
    return;
  }
  int code = 0;
  try {
    code = platform::RunWithTerminal([] {
      browser::RunBrowser();
      return 0;
    });
  } catch (const platform::TerminalUnavailable& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  // The exit handlers have run inside; only the code is left to hand on.
  throw platform::ProgramEnd{code};
}

void SetNormalModeRunner(std::function<void()> runner) { g_runner = std::move(runner); }

}  // namespace app
