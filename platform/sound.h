// Beeps. Each beep is recorded with its frequency and duration (tests read the
// record), sounded by the host, and takes its duration of clock time.
#pragma once

#include <vector>

namespace platform {

struct BeepRecord {
  int hz;
  int ms;
  bool operator==(const BeepRecord&) const = default;
};

void Beep(int hz, int ms);

// The beeps since the last ClearBeepLog(), oldest first (at most 1024 kept).
const std::vector<BeepRecord>& BeepLog();
void ClearBeepLog();

}  // namespace platform
