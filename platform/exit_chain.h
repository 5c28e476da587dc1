// Ending the program.
//
// Exit handlers form a chain, as in a DOS program: a module that wants to
// run code at the end keeps the handler it found and installs its own; when
// its handler runs it first puts the kept one back. RunExitHandlers() calls
// the installed handler until none is left.
//
// EndProgram(code) runs the chain and then unwinds to main() by throwing
// ProgramEnd, so tests can watch an end and its exit code. main() catches it
// and returns the code.
//
// A hang-up, terminate or interrupt signal only raises a flag (nothing may be
// done inside a signal handler); the key reader and the waits test it and end
// the program through EndProgram(0), so the handlers still run.
#pragma once

#include <functional>

namespace platform {

using ExitHandler = std::function<void()>;

// The installed handler (empty when none) and its replacement.
ExitHandler GetExitHandler();
void SetExitHandler(ExitHandler handler);

// Calls the installed handler, again and again, until none is installed.
void RunExitHandlers();

// Thrown by EndProgram; caught in main(), which returns `code`.
struct ProgramEnd {
  int code;
};

// Runs the exit handlers, then throws ProgramEnd{code}. Called from inside a
// handler it keeps running the rest of the chain; the last code wins.
[[noreturn]] void EndProgram(int code);

// Hang-up, terminate and interrupt set the termination flag.
void InstallTerminationSignals();
// A write past the session's file size limit (ulimit -f) fails like a write
// to a full disk, instead of killing the program with SIGXFSZ (and the
// cards not yet written with it).
void IgnoreFileSizeSignal();
bool TerminationRequested();
// For tests: raise or lower the flag as a signal would.
void SetTerminationRequested(bool on);
// EndProgram(0) when the flag is up; called by the key reader and the waits.
void EndIfTerminationRequested();

}  // namespace platform
