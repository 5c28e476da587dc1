#include "platform/sound.h"

#include "platform/clock.h"
#include "platform/host.h"

namespace platform {
namespace {

std::vector<BeepRecord> g_log;
constexpr std::size_t kLogLimit = 1024;

}  // namespace

void Beep(int hz, int ms) {
  if (g_log.size() >= kLogLimit) g_log.erase(g_log.begin());
  g_log.push_back(BeepRecord{hz, ms});
  CurrentHost().Tone(hz, ms);
  Delay(ms);
}

const std::vector<BeepRecord>& BeepLog() { return g_log; }

void ClearBeepLog() { g_log.clear(); }

}  // namespace platform
