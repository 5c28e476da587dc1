// Where the storage engine's I/O error report goes.
//
// The report writes its lines at the cursor and then waits for a key that it
// leaves unread, pressed after the report is shown: keys typed before it and
// in its first half second (typing that ran on, meant for the work that
// failed) are dropped, so that it cannot flash by. The console wires both to the real screen; until it does,
// the lines go to standard error and the wait polls the host's keys (and
// returns at once when the host has no input at all).
#pragma once

#include <functional>
#include <string_view>

namespace platform {

using ReportLineWriter = std::function<void(std::string_view line)>;
using ReportKeyWaiter = std::function<void()>;

void ReportWriteLine(std::string_view line);
void ReportWaitForKey();
// What a waiter does first: drops the keys typed ahead and those that come
// in the next half second.
void DropKeysTypedAhead();

// Replaces the writer and the waiter; an empty function puts the default back.
void SetReportOutput(ReportLineWriter writer, ReportKeyWaiter waiter);

}  // namespace platform
