#include "platform/clock.h"

#include "platform/exit_chain.h"
#include "platform/host.h"

namespace platform {

DateTime Now() { return CurrentHost().Now(); }

std::uint64_t Millis() { return CurrentHost().Millis(); }

void Delay(int ms) {
  EndIfTerminationRequested();
  Host& host = CurrentHost();
  host.Present(Video());
  host.Sleep(ms);
  EndIfTerminationRequested();
}

}  // namespace platform
