#include "console/clock_display.h"

#include <gtest/gtest.h>

#include "console/choice_prompt.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "platform/headless_host.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace {

class ClockDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::StopClock();
    platform::SetIdleHook(nullptr);
    console::ClearRow(1, 1, 80, 0x1E);
  }
  void TearDown() override {
    console::StopClock();
    platform::SetIdleHook(nullptr);
  }

  platform::ScopedHeadlessHost host_;
};

TEST_F(ClockDisplayTest, RunsWhileTheKeyReaderWaits) {
  console::StartClock(68, 1, 0x1E);
  host_->PushDelay(2500);
  host_->PushKey('a');
  EXPECT_EQ(platform::ReadKey(), 'a');
  EXPECT_EQ(host_->Text(68, 1, 13), "10:00:02 a.m.");
  EXPECT_EQ(host_->Attr(68, 1), 0x1E);
  EXPECT_EQ(host_->Attr(80, 1), 0x1E);
  EXPECT_EQ(host_->Char(67, 1), ' ');
}

TEST_F(ClockDisplayTest, KeepsRunningUnderAPromptAndATimedWait) {
  console::StartClock(68, 1, 0x1E);
  host_->PushDelay(3000);
  host_->PushKey(platform::keys::kEnter);
  console::AskYesNo(10, 12, "Sure? ", console::kNo);
  EXPECT_EQ(host_->Text(68, 1, 13), "10:00:02 a.m.");  // last idle step before the key
  console::TimedWait();
  EXPECT_EQ(host_->Text(68, 1, 13), "10:00:12 a.m.");
}

TEST_F(ClockDisplayTest, AShorterTextLeavesNothingOfTheLongerBehind) {
  platform::DateTime late;
  late.hour = 23;
  late.minute = 59;
  late.second = 59;
  host_->SetNow(late);
  console::StartClock(68, 1, 0x1E);
  host_->PushDelay(1500);
  host_->PushKey('a');
  console::UpdateClock();
  EXPECT_EQ(host_->Text(68, 1, 13), "11:59:59 p.m.");
  platform::ReadKey();
  EXPECT_EQ(host_->Text(68, 1, 13), "0:00:00 a.m. ");
}

TEST_F(ClockDisplayTest, ThePreviousHookStillRunsAndComesBackOnStop) {
  int calls = 0;
  const auto counting = [&calls] { ++calls; };
  platform::SetIdleHook(counting);
  console::StartClock(68, 1, 0x1E);
  host_->PushDelay(1000);
  host_->PushKey('a');
  platform::ReadKey();
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(host_->Text(68, 1, 4) == "    ");

  console::StopClock();
  EXPECT_FALSE(console::Clock().running);
  const int before = calls;
  const auto hook = platform::SetIdleHook(nullptr);
  ASSERT_TRUE(hook);
  hook();
  EXPECT_EQ(calls, before + 1);  // the hook that came back is the counting one
}

TEST_F(ClockDisplayTest, RedrawWritesAtOnceAfterTheRowWasCleared) {
  console::StartClock(68, 1, 0x1E);
  console::UpdateClock();
  console::ClearRow(1, 1, 80, 0x1E);
  console::UpdateClock();  // same second: nothing to write
  EXPECT_EQ(host_->Text(68, 1, 5), "     ");
  console::RedrawClock();
  EXPECT_EQ(host_->Text(68, 1, 13), "10:00:00 a.m.");
}

}  // namespace
