// Whether the terminal description of a type can be loaded and the program
// can draw on such a terminal, without taking over the terminal. Kept apart
// because <term.h> defines macros named after every terminal capability
// (lines, columns, ...).
#pragma once

namespace platform {

enum class TerminalKind {
  kUnknown,             // no description of that type
  kNoCursorAddressing,  // a terminal that cannot move its cursor (TERM=dumb)
  kUsable,
};

// term: the type name, or nullptr for $TERM. fd: the terminal's output.
TerminalKind ProbeTerminal(const char* term, int fd);
// A description of that type can be loaded (whatever it can do).
bool TerminalTypeKnown(const char* term, int fd);

}  // namespace platform
