#include "console/number_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/sound.h"

namespace {

namespace keys = platform::keys;

const platform::BeepRecord kFormBeep{750, 150};
const std::vector<platform::BeepRecord> kErrorBeep = {{800, 150}, {600, 100}};

const console::NumberEntry kCopies{
    .col = 27, .row = 12, .prompt = "How many copies of each? ", .digits = 3, .min = 1, .max = 999};

class NumberPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Prompts() = console::PromptSettings();
    platform::ClearBeepLog();
  }
  void TearDown() override {
    console::Prompts() = console::PromptSettings();
    console::CloseWindowsTo(0);
  }

  platform::ScopedHeadlessHost host_;
};

TEST_F(NumberPromptTest, EachEndKeyEndsTheEntryAndOnlyCancelKeysKeepTheValue) {
  struct Case {
    int key;
    long want;
  };
  const std::vector<Case> cases = {
      {keys::kEnter, 25}, {keys::kMouseLeftButton, 25}, {keys::kEsc, 1}, {keys::kMouseRightButton, 1}};
  for (const Case& c : cases) {
    long value = 1;
    host_->PushText("25");  // the first digit replaces the preset 1
    host_->PushKey(c.key);
    EXPECT_EQ(console::EditNumber(kCopies, value), c.key);
    EXPECT_EQ(value, c.want) << c.key;
  }
  EXPECT_EQ(host_->Text(27, 12, 28), "How many copies of each? 25·");
  EXPECT_TRUE(platform::BeepLog().empty());
}

TEST_F(NumberPromptTest, OutOfRangeShowsTheRangeMessageAndTheEntryGoesOn) {
  console::WriteCentred(25, "Cardello v3.0 by  Velmore Software", 0x1E);
  const std::string banner = host_->Row(25);
  long value = 3;
  std::string message_row;
  std::vector<platform::BeepRecord> beeps_then;
  host_->PushKeys({keys::Alt('D'), keys::kEnter});  // empty: no number at all
  host_->OnDry([&] {
    if (!message_row.empty()) return;
    message_row = host_->Row(25);
    beeps_then = platform::BeepLog();
    host_->PushKey('0');
    host_->PushKey(keys::kEnter);  // 0 is out of range too
    host_->PushKeys({keys::kBackspace, '7', keys::kEnter});
  });
  EXPECT_EQ(console::EditNumber(kCopies, value), keys::kEnter);
  EXPECT_EQ(value, 7);
  EXPECT_NE(message_row.find("Please enter a number from 1 to 999"), std::string::npos);
  EXPECT_EQ(beeps_then, kErrorBeep);
  EXPECT_EQ(platform::BeepLog().size(), 4u) << "one error beep for each rejected value";
  EXPECT_EQ(host_->Row(25), banner) << "row 25 comes back";
  EXPECT_EQ(console::RangeMessage(-5, 20), "Please enter a number from -5 to 20");
}

TEST_F(NumberPromptTest, OnlyDigitsCanBeTypedAndEditingKeysKeepThePreset) {
  long value = 12;
  host_->PushKey(keys::kEnd);
  host_->PushText("a-.3");  // letters, "-" (no negative range) and "." are refused
  host_->PushKey(keys::kEnter);
  EXPECT_EQ(console::EditNumber(kCopies, value), keys::kEnter);
  EXPECT_EQ(value, 123);
  EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{kFormBeep, kFormBeep, kFormBeep}));
}

TEST_F(NumberPromptTest, BackspaceOrDelClearThePresetAsATypedDigitReplacesIt) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    long want;
  };
  const std::vector<Case> cases = {
      {"Backspace, Backspace, 2", {keys::kBackspace, keys::kBackspace, '2'}, 2},
      {"Del, 2", {keys::kDel, '2'}, 2},
      {"End, Backspace, 9: the preset was touched first", {keys::kEnd, keys::kBackspace, '9'}, 19},
  };
  for (const Case& c : cases) {
    long value = 13;
    for (int key : c.keys) host_->PushKey(key);
    host_->PushKey(keys::kEnter);
    EXPECT_EQ(console::EditNumber(kCopies, value), keys::kEnter) << c.what;
    EXPECT_EQ(value, c.want) << c.what;
  }
}

TEST_F(NumberPromptTest, NegativeRangeTakesAMinusSign) {
  long value = 0;
  host_->PushText("-12");
  host_->PushKey(keys::kEnter);
  EXPECT_EQ(console::EditNumber({.col = 1, .row = 5, .digits = 4, .min = -50, .max = 50}, value),
            keys::kEnter);
  EXPECT_EQ(value, -12);
}

}  // namespace
