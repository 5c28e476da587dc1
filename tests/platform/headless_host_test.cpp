#include "platform/headless_host.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/video.h"

namespace {

using platform::ReadKey;
namespace keys = platform::keys;

TEST(HeadlessHost, DeliversScriptedKeysThenRunsTheDryCallbackThenGivesUp) {
  platform::ScopedHeadlessHost host;
  host->PushKeys({keys::kF1, 'a'});
  int dry_calls = 0;
  host->OnDry([&] {
    if (++dry_calls == 1) host->PushKey(keys::kEsc);
  });
  EXPECT_EQ(ReadKey(), keys::kF1);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), keys::kEsc);
  EXPECT_THROW(ReadKey(), platform::InputExhausted);
  EXPECT_EQ(dry_calls, 2);
}

TEST(HeadlessHost, DelayedKeyArrivesOnTheVirtualClock) {
  platform::ScopedHeadlessHost host;
  host->PushDelay(9900);
  host->PushKey('k');
  EXPECT_FALSE(platform::KeyPressed());
  platform::Delay(9899);
  EXPECT_FALSE(platform::KeyPressed());
  platform::Delay(1);
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(ReadKey(), 'k');
}

TEST(HeadlessHost, ClockRunsFromTheStartDateAcrossMidnight) {
  platform::ScopedHeadlessHost host;
  platform::DateTime start;
  start.year = 1999;
  start.month = 12;
  start.day = 31;
  start.weekday = 5;
  start.hour = 23;
  start.minute = 59;
  start.second = 59;
  host->SetNow(start);
  platform::Delay(1500);
  const platform::DateTime now = platform::Now();
  EXPECT_EQ(now.year, 2000);
  EXPECT_EQ(now.month, 1);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(now.weekday, 6);
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.second, 0);
  EXPECT_EQ(now.hundredths, 50);
}

TEST(HeadlessHost, DumpsCellsAsUtf8Glyphs) {
  platform::ScopedHeadlessHost host;
  platform::PutChar(1, 1, 0xC9, 0x1F);  // double top-left corner
  platform::PutChar(2, 1, 0x9A, 0x1F);  // U with umlaut
  platform::PutChar(3, 1, 0x1B, 0x1F);  // ESC byte shows as an arrow, never as a control
  platform::PutChar(4, 1, 250, 0x70);
  EXPECT_EQ(host->Text(1, 1, 4), "\u2554\u00DC\u2190\u00B7");
  EXPECT_EQ(host->Attr(4, 1), 0x70);
  EXPECT_EQ(host->Row(2), std::string(80, ' '));
}

TEST(HeadlessHost, BeepsAreRecordedAndTakeTheirTime) {
  platform::ScopedHeadlessHost host;
  platform::ClearBeepLog();
  const auto before = platform::Millis();
  platform::Beep(800, 150);
  platform::Beep(600, 100);
  EXPECT_EQ(platform::Millis() - before, 250u);
  const std::vector<platform::BeepRecord> expected = {{800, 150}, {600, 100}};
  EXPECT_EQ(platform::BeepLog(), expected);
}

TEST(Keys, CodesMatchThePcScanCodes) {
  EXPECT_EQ(keys::kF1, 187);
  EXPECT_EQ(keys::kF10, 196);
  EXPECT_EQ(keys::kCtrlHome, 247);
  EXPECT_EQ(keys::kCtrlEnd, 245);
  EXPECT_EQ(keys::kShiftTab, 143);
  EXPECT_EQ(keys::Alt('U'), 150);
  EXPECT_EQ(keys::Alt('s'), 159);
  EXPECT_EQ(keys::Alt('A'), 158);
  EXPECT_EQ(keys::Alt('E'), 146);
  EXPECT_EQ(keys::Alt('D'), 160);
  EXPECT_EQ(keys::Alt('P'), 153);
  EXPECT_EQ(keys::kCtrlT, 20);
  EXPECT_EQ(keys::TypedByte(keys::KeyForByte(0x9A)), 0x9A);
  EXPECT_EQ(keys::TypedByte(keys::kF1), -1);
}

}  // namespace
