// Waiting for the user.
//
// TimedWait: the wait of a message window that closes by itself: at most 99
// steps of 100 ms (9.9 seconds); a key ends it at once and is read and thrown
// away. WaitForAnyKey: waits as long as it takes and returns the key, so the
// caller can treat Esc or the right mouse button as a cancel.
// The running clock keeps going during both.
#pragma once

namespace console {

constexpr int kTimedWaitSteps = 99;
constexpr int kTimedWaitStepMs = 100;

// The key that ended the wait (already read and not to be acted on), or
// platform::keys::kNone when the time ran out.
int TimedWait();

int WaitForAnyKey();

}  // namespace console
