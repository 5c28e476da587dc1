#include "console/timed_wait.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/keys.h"

namespace {

namespace keys = platform::keys;

TEST(TimedWaitTest, RunsOutAfterNinetyNineStepsOfVirtualTime) {
  platform::ScopedHeadlessHost host;
  EXPECT_EQ(console::TimedWait(), keys::kNone);
  EXPECT_EQ(platform::Millis(), 9900u);
}

TEST(TimedWaitTest, AKeyEndsItAtOnceAndIsDiscarded) {
  struct Case {
    int delay_ms;  // when the key is typed
    int key;
  };
  const Case cases[] = {{0, 'x'}, {1500, keys::kEsc}, {9800, keys::kMouseLeftButton}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay_ms);
    platform::ScopedHeadlessHost host;
    host->PushDelay(c.delay_ms);
    host->PushKey(c.key);
    host->PushDelay(5000);
    host->PushKey('z');  // typed later: not taken by the wait
    EXPECT_EQ(console::TimedWait(), c.key);
    EXPECT_EQ(platform::Millis(), static_cast<std::uint64_t>(c.delay_ms));
    EXPECT_EQ(host->PendingKeys(), 1u);
  }
}

TEST(TimedWaitTest, AKeyAfterTheWaitStaysForTheNextReader) {
  platform::ScopedHeadlessHost host;
  host->PushDelay(12000);
  host->PushKey('q');
  EXPECT_EQ(console::TimedWait(), keys::kNone);
  EXPECT_EQ(platform::Millis(), 9900u);
  EXPECT_EQ(console::WaitForAnyKey(), 'q');
  EXPECT_EQ(platform::Millis(), 12000u);
}

}  // namespace
