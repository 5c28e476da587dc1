#include "console/timed_wait.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace console {

// The key reader runs the idle hook only while it waits itself; a timed wait
// waits through Delay, so it runs the hook too, or the clock would stand
// still for up to ten seconds.
int TimedWait() {
  for (int step = 0; step < kTimedWaitSteps && !platform::KeyPressed(); ++step) {
    platform::RunIdleHook();
    platform::Delay(kTimedWaitStepMs);
  }
  return platform::KeyPressed() ? platform::ReadKey() : platform::keys::kNone;
}

int WaitForAnyKey() { return platform::ReadKey(); }

}  // namespace console
