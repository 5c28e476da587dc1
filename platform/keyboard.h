// The one key reader of the program.
//
// ReadKey() shows the screen, runs the idle hook (the running clock) while it
// waits, and returns the next key code (platform/keys.h). KeyPressed() tells
// whether a key is waiting without reading it.
#pragma once

#include <functional>
#include <optional>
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

// Where the mouse button of the key ReadKey returned last was pressed, as a
// screen column and row (1..80, 1..25; beside the screen on a larger
// terminal they lie outside), when the host knows it; nothing for every
// other key, and for a button from a host that gives no place (a mouse
// button then acts as a key wherever it was pressed).
struct ScreenPlace {
  int col;
  int row;
  bool operator==(const ScreenPlace&) const = default;
};
std::optional<ScreenPlace> ClickPlace();
// For hosts: the place of the key they are handing over.
void SetClickPlace(std::optional<ScreenPlace> place);

// The hook runs before the first wait and about every 100 ms while waiting.
// Returns the hook it replaces.
std::function<void()> SetIdleHook(std::function<void()> hook);

// Runs the idle hook once (for waits that pass time without reading keys).
void RunIdleHook();

}  // namespace platform
