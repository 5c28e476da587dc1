#include "app/normal_mode.h"

#include <cstdio>
#include <utility>

#include "app/program_sync.h"
#include "browser/browser_run.h"
#include "console/screen_write.h"
#include "platform/exit_chain.h"
#include "platform/terminal/terminal_host.h"
#include "screen/colours.h"

namespace app {
namespace {

std::function<void()> g_runner;

// The closing window's lines stay on the terminal that was given back,
// centred as they stood in the window. A terminal that is gone takes
// nothing, and that is no fault.
void LeaveGoodbye() {
  for (std::string_view line : browser::GoodbyeLines()) {
    const int col = console::CentredColumn(static_cast<int>(line.size()));
    std::printf("%*s%.*s\n", col - 1, "", static_cast<int>(line.size()), line.data());
  }
  std::fflush(stdout);
}

}  // namespace

void RunNormalMode() {
  if (g_runner) {
    g_runner();
    return;
  }
  SetUpProgramSync();
  int code = 0;
  try {
    // Beside the 80 x 25 screen on a larger terminal: the desktop's blue.
    platform::TerminalOptions options;
    options.margin_attr = screen::BackgroundOnly(screen::kColourDisplaySet.screen);
    code = platform::RunWithTerminal(
        [] {
          browser::RunBrowser();
          return 0;
        },
        options);
    LeaveGoodbye();
  } catch (const platform::TerminalUnavailable& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  // The exit handlers have run inside; only the code is left to hand on.
  throw platform::ProgramEnd{code};
}

void SetNormalModeRunner(std::function<void()> runner) { g_runner = std::move(runner); }

}  // namespace app
