#include "platform/report_output.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace platform {
namespace {

constexpr int kReportGraceMs = 500;
constexpr int kGraceStepMs = 50;

ReportLineWriter g_writer;
ReportKeyWaiter g_waiter;

}  // namespace

void ReportWriteLine(std::string_view line) {
  if (g_writer) {
    g_writer(line);
    return;
  }
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void DropKeysTypedAhead() {
  FlushKeyboard();
  for (const std::uint64_t until = Millis() + kReportGraceMs; Millis() < until;) {
    Delay(kGraceStepMs);
    FlushKeyboard();
  }
}

void ReportWaitForKey() {
  if (g_waiter) {
    g_waiter();
    return;
  }
  DropKeysTypedAhead();
  Host& host = CurrentHost();
  while (!host.KeyWaiting()) {
    if (host.InputClosed()) return;
    Delay(50);
  }
}

void SetReportOutput(ReportLineWriter writer, ReportKeyWaiter waiter) {
  g_writer = std::move(writer);
  g_waiter = std::move(waiter);
}

}  // namespace platform
