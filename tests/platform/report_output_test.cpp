// The I/O error report's wait: for a key pressed after the report shows,
// which it leaves unread; what was typed before it or on its heels does not
// answer it.
#include "platform/report_output.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/keyboard.h"

namespace {

TEST(ReportOutput, TheWaitIsForAKeyPressedAfterTheReportShows) {
  platform::ScopedHeadlessHost host;
  host->PushKey('a');  // typed ahead
  host->PushDelay(300);
  host->PushKey('b');  // typing that ran on
  host->PushDelay(400);
  host->PushKey('c');  // the answer
  platform::ReportWaitForKey();
  EXPECT_EQ(platform::Millis(), 700u);
  ASSERT_EQ(host->PendingKeys(), 1u);
  EXPECT_EQ(platform::ReadKey(), 'c');

  platform::ReportWaitForKey();  // no key will ever come: it gives up
  EXPECT_EQ(host->PendingKeys(), 0u);
}

}  // namespace
