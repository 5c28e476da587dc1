#include "platform/clock.h"

#include <chrono>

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

namespace {

bool g_seed_fixed = false;
std::uint32_t g_fixed_seed = 0;

}  // namespace

void FixTimeOfDaySeed(std::uint32_t seed) {
  g_seed_fixed = true;
  g_fixed_seed = seed;
}

std::uint32_t TimeOfDaySeed() {
  if (g_seed_fixed) return g_fixed_seed;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace platform
