#include "platform/terminal/terminal_probe.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace platform {

TerminalKind ProbeTerminal(const char* term, int fd) {
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return TerminalKind::kUnknown;
  const char* cup = tigetstr("cup");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's "not a string capability"
  const bool addressing = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return addressing ? TerminalKind::kUsable : TerminalKind::kNoCursorAddressing;
}

bool TerminalTypeKnown(const char* term, int fd) { return ProbeTerminal(term, fd) != TerminalKind::kUnknown; }

}  // namespace platform
