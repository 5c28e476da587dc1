#include "platform/terminal/terminal_probe.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace platform {

bool TerminalTypeKnown(const char* term, int fd) {
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace platform
