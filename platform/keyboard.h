// The one key reader of the program.
//
// ReadKey() shows the screen, runs the idle hook (the running clock) while it
// waits, and returns the next key code (platform/keys.h). KeyPressed() tells
// whether a key is waiting without reading it.
#pragma once

#include <functional>
#include <stdexcept>

namespace platform {

// Thrown by ReadKey when the host will never deliver another key (a headless
// script that ran out, or no input at all).
struct InputExhausted : std::runtime_error {
  InputExhausted() : std::runtime_error("no more keys") {}
};

int ReadKey();
bool KeyPressed();
void FlushKeyboard();

// The hook runs before the first wait and about every 100 ms while waiting.
// Returns the hook it replaces.
std::function<void()> SetIdleHook(std::function<void()> hook);

// Runs the idle hook once (for waits that pass time without reading keys).
void RunIdleHook();

}  // namespace platform
