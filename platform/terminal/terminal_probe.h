// Whether the terminal description of a type can be loaded, without taking
// over the terminal. Kept apart because <term.h> defines macros named after
// every terminal capability (lines, columns, ...).
#pragma once

namespace platform {

// term: the type name, or nullptr for $TERM. fd: the terminal's output.
bool TerminalTypeKnown(const char* term, int fd);

}  // namespace platform
