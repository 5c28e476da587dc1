#include "console/string_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/prompt_settings.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/video.h"

namespace {

namespace keys = platform::keys;
using console::StringEntry;

const platform::BeepRecord kFormBeep{750, 150};

class StringPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Prompts() = console::PromptSettings();
    platform::ClearBeepLog();
  }
  void TearDown() override { console::Prompts() = console::PromptSettings(); }

  platform::ScopedHeadlessHost host_;
};

TEST_F(StringPromptTest, PromptAndFieldStandInTheirColoursAndTypingIsUpperCased) {
  console::Prompts().prompt_attr = 0x5F;
  console::Prompts().input_attr = 0x70;
  std::string value;
  host_->PushText("ann lee");
  host_->OnDry([&] {  // look at the screen while the entry waits
    EXPECT_EQ(host_->Text(20, 10, 26), "Enter the name: ANN LEE···");
    EXPECT_EQ(host_->Attr(20, 10), 0x5F);
    EXPECT_EQ(host_->Attr(35, 10), 0x5F);
    EXPECT_EQ(host_->Attr(36, 10), 0x70);
    EXPECT_EQ(host_->Attr(45, 10), 0x70);
    EXPECT_EQ(platform::Video().cursor_col, 43);
    EXPECT_EQ(platform::Video().cursor_row, 10);
    host_->PushKey(keys::kEnter);
  });
  platform::SetCursorVisible(false);
  const int key =
      console::EditString({.col = 20, .row = 10, .prompt = "Enter the name: ", .capacity = 10}, value);
  EXPECT_EQ(key, keys::kEnter);
  EXPECT_EQ(value, "ANN LEE");
  EXPECT_FALSE(platform::Video().cursor_visible) << "the cursor is put back as it was";
}

TEST_F(StringPromptTest, EachEndKeyEndsTheEntryAndOnlyCancelKeysKeepTheValue) {
  struct Case {
    int key;
    bool stored;
  };
  const std::vector<Case> cases = {{keys::kEnter, true},
                                   {keys::kMouseLeftButton, true},
                                   {keys::kEsc, false},
                                   {keys::kMouseRightButton, false}};
  for (const Case& c : cases) {
    std::string value = "report.txt";
    host_->PushKeys({keys::kEnd, keys::kBackspace, keys::kBackspace, keys::kBackspace});
    host_->PushText("doc");
    host_->PushKey(c.key);
    EXPECT_EQ(console::EditString({.col = 17, .row = 12, .capacity = 20}, value), c.key);
    EXPECT_EQ(value, c.stored ? "REPORT.DOC" : "report.txt") << c.key;
  }
  EXPECT_TRUE(platform::BeepLog().empty());
}

TEST_F(StringPromptTest, WidenedAndGivenEndKeySetsAreObeyed) {
  std::string value;
  {
    const console::ScopedPromptEndKeys letters({'Y', 'N', 'y', 'n'});
    host_->PushText("ay");
    EXPECT_EQ(console::EditString({.col = 1, .row = 1, .capacity = 5}, value), 'y');
    EXPECT_EQ(value, "A");
  }
  EXPECT_EQ(console::Prompts().end_keys, console::PromptSettings().end_keys);  // the set as it was

  std::bitset<1024> only_f10;
  only_f10.set(keys::kF10);
  host_->PushKeys({'b', keys::kEnter, keys::kEsc, keys::kF10});
  EXPECT_EQ(console::EditString({.col = 1, .row = 1, .capacity = 5, .end_keys = &only_f10}, value),
            keys::kF10);
  EXPECT_EQ(value, "BA");
  EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{kFormBeep, kFormBeep}))
      << "Enter and Esc are no end keys here and mean nothing to the field";
}

TEST_F(StringPromptTest, LowerCaseEntryKeepsTheTextAsTypedAndRefusesPastTheCapacity) {
  std::string value = "Cdl";
  host_->PushKey(keys::kEnd);
  host_->PushText("Data.txt");  // two characters too many
  host_->PushKeys({keys::kMouseDown, keys::kEnter});
  EXPECT_EQ(console::EditString({.col = 12, .row = 12, .capacity = 9, .upper_case = false}, value),
            keys::kEnter);
  EXPECT_EQ(value, "CdlData.t");
  EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{kFormBeep, kFormBeep}))
      << "the refused characters beep; a mouse move does not";
}

TEST_F(StringPromptTest, UpperCaseEntryShowsThePresetInCapitals) {
  std::string value = "CDLDATA.txt";
  host_->PushKey(keys::kEnter);
  console::EditString({.col = 12, .row = 12, .prompt = "Enter the File Name: ", .capacity = 35}, value);
  EXPECT_EQ(value, "CDLDATA.TXT");
  EXPECT_EQ(host_->Text(33, 12, 12), "CDLDATA.TXT·");

  value = "m\x81ller";  // u umlaut: its capital too
  host_->PushKey(keys::kEnter);
  console::EditString({.col = 1, .row = 1, .capacity = 10}, value);
  EXPECT_EQ(value, "M\x9ALLER");
}

// A field narrower than its capacity: the text scrolls so that the cursor
// stays in the field, and all of it is kept.
TEST_F(StringPromptTest, NarrowFieldScrollsItsTextAroundTheCursor) {
  const StringEntry entry{.col = 10, .row = 5, .capacity = 40, .width = 6, .upper_case = false};
  struct Step {
    std::vector<int> keys;
    std::string shown;  // the six field cells, then the cell after them
    int cursor_col;
  };
  const std::vector<Step> steps = {
      {{}, "repo·· ", 14},  // the preset "repo", the cursor after it (End)
      {{'r', 't', 's', '/', 'a'}, "rts/a· ", 15},
      {{keys::kHome}, "report ", 10},
      {{keys::kEnd}, "rts/a· ", 15},
      {{keys::kLeft, keys::kLeft, keys::kLeft, keys::kLeft, keys::kLeft, keys::kLeft}, "orts/a ", 10},
      {{keys::kDel, keys::kDel, keys::kDel, keys::kDel}, "rep/a· ", 13},  // the text fills the field again
  };
  std::string value = "repo";
  std::size_t at = 0;
  std::vector<std::string> problems;
  host_->PushKey(keys::kEnd);
  host_->OnDry([&] {
    const Step& step = steps[at];
    if (host_->Text(10, 5, 7) != step.shown || platform::Video().cursor_col != step.cursor_col) {
      problems.push_back(std::to_string(at) + ": \"" + host_->Text(10, 5, 7) + "\" at " +
                         std::to_string(platform::Video().cursor_col));
    }
    if (++at == steps.size()) {
      host_->PushKey(keys::kEnter);
    } else {
      for (int key : steps[at].keys) host_->PushKey(key);
    }
  });
  EXPECT_EQ(console::EditString(entry, value), keys::kEnter);
  EXPECT_EQ(value, "rep/a");
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);

  // A full field: the cursor stands just after it, the last characters shown.
  value = std::string(40, 'x');
  value.back() = 'z';
  host_->PushKeys({keys::kEnd, keys::kEnter});
  host_->OnDry({});
  EXPECT_EQ(console::EditString(entry, value), keys::kEnter);
  EXPECT_EQ(host_->Text(10, 5, 6), "xxxxxz");
}

}  // namespace
