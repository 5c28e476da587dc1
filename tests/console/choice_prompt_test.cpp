#include "console/choice_prompt.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/list_choice.h"
#include "console/prompt_settings.h"
#include "platform/headless_host.h"
#include "platform/keys.h"

namespace {

namespace keys = platform::keys;

constexpr std::uint8_t kPromptAttr = 0x5F;
constexpr std::uint8_t kHighlightAttr = 0x57;

class ChoicePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::SetDefaultPromptEndKeys();
    console::Prompts().prompt_attr = kPromptAttr;
    console::Prompts().highlight_attr = kHighlightAttr;
  }
  void TearDown() override { console::SetDefaultPromptEndKeys(); }

  void Push(const std::vector<int>& key_list) {
    for (int key : key_list) host_->PushKey(key);
  }

  platform::ScopedHeadlessHost host_;
};

TEST_F(ChoicePromptTest, WritesThePromptAndTheWordsWithTheHighlightedOneLit) {
  Push({keys::kEnter});
  const console::ChoiceResult result =
      console::ChoicePrompt(20, 13, "Send to where?  ", "(P)rinter (F)ile (S)creen", 2);
  EXPECT_EQ(result.key, keys::kEnter);
  EXPECT_EQ(result.choice, 2);
  EXPECT_EQ(result.answer, 2);

  EXPECT_EQ(host_->Text(20, 13, 41), "Send to where?  (P)rinter (F)ile (S)creen");
  EXPECT_EQ(host_->Attr(20, 13), kPromptAttr);
  EXPECT_EQ(host_->Attr(36, 13), kPromptAttr);  // "(P)rinter"
  EXPECT_EQ(host_->Attr(45, 13), kPromptAttr);  // the blank between words
  for (int col = 46; col <= 51; ++col) EXPECT_EQ(host_->Attr(col, 13), kHighlightAttr) << col;
  EXPECT_EQ(host_->Attr(52, 13), kPromptAttr);
}

TEST_F(ChoicePromptTest, UnderscoresShowAsBlanksAndTheCallersExitKeysEndIt) {
  const std::initializer_list<int> exit_keys = {
      keys::kEnter, keys::kEsc, keys::kMouseLeftButton, keys::kMouseRightButton, 'A', 'a', 'T', 't'};
  Push({'t'});
  console::ChoiceResult result =
      console::ChoicePrompt(23, 12, "Export : ", "(A)ll_cards (T)agged_cards", 1, exit_keys);
  EXPECT_EQ(host_->Text(32, 12, 26), "(A)ll cards (T)agged cards");
  EXPECT_EQ(result.key, 't');
  EXPECT_EQ(result.choice, 1);
  EXPECT_EQ(result.answer, 2);

  // Keys outside the caller's set do nothing, Esc included when it is left out.
  Push({'y', keys::kEsc, keys::kTab, 'A'});
  result = console::ChoicePrompt(23, 12, "Export : ", "(A)ll_cards (T)agged_cards", 1, {keys::kEnter, 'A'});
  EXPECT_EQ(result.key, 'A');
  EXPECT_EQ(result.choice, 2);
  EXPECT_EQ(result.answer, 1);
}

TEST_F(ChoicePromptTest, YesNoEndsOnEachEndKeyAndMovesTheHighlightWrapping) {
  console::AddPromptEndKeys({'Y', 'N', 'y', 'n'});
  struct Case {
    int highlighted;
    std::vector<int> key_list;
    int key, choice, answer;
  };
  const Case cases[] = {
      {console::kNo, {keys::kEnter}, keys::kEnter, 2, 2},
      {console::kYes, {keys::kMouseLeftButton}, keys::kMouseLeftButton, 1, 1},
      {console::kNo, {'y'}, 'y', 2, console::kYes},
      {console::kYes, {'N'}, 'N', 1, console::kNo},
      {console::kYes, {keys::kEsc}, keys::kEsc, 1, 0},
      {console::kNo, {keys::kMouseRightButton}, keys::kMouseRightButton, 2, 0},
      {console::kYes, {keys::kTab, keys::kEnter}, keys::kEnter, 2, 2},
      {console::kYes, {keys::kTab, keys::kTab, keys::kEnter}, keys::kEnter, 1, 1},
      {console::kYes, {keys::kShiftTab, keys::kEnter}, keys::kEnter, 2, 2},
      {console::kNo, {keys::kSpace, keys::kEnter}, keys::kEnter, 1, 1},
      {console::kYes, {keys::kRight, keys::kEnter}, keys::kEnter, 2, 2},
      {console::kYes, {keys::kLeft, keys::kEnter}, keys::kEnter, 2, 2},
      {console::kNo, {keys::kDown, keys::kEnter}, keys::kEnter, 1, 1},
      {console::kNo, {keys::kUp, keys::kUp, keys::kEnter}, keys::kEnter, 2, 2},
      {console::kYes, {keys::kMouseRight, keys::kEnter}, keys::kEnter, 2, 2},
      {console::kYes, {'x', keys::kF1, keys::kEnter}, keys::kEnter, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case with first key " << c.key_list.front());
    Push(c.key_list);
    const console::ChoiceResult result = console::AskYesNo(26, 21, "DELETE THIS CARD ? ", c.highlighted);
    EXPECT_EQ(result.key, c.key);
    EXPECT_EQ(result.choice, c.choice);
    EXPECT_EQ(result.answer, c.answer);
    EXPECT_EQ(host_->PendingKeys(), 0u);
  }
}

TEST_F(ChoicePromptTest, WithoutTheWidenedEndKeysLettersDoNotEndTheQuestion) {
  Push({'y', 'n', keys::kEnter});
  const console::ChoiceResult result = console::AskYesNo(18, 12, "Limit? ", console::kNo);
  EXPECT_EQ(result.key, keys::kEnter);
  EXPECT_EQ(result.answer, console::kNo);
}

TEST_F(ChoicePromptTest, HotKeysAreTheCharactersInParentheses) {
  struct Case {
    const char* words;
    int key;
    int choice;
  };
  const Case cases[] = {
      {"LPT(1) LPT(2) LPT(3)", '2', 2},
      {"LPT(1) LPT(2) LPT(3)", keys::kF2, 0},
      {"(A) (B)", 'b', 2},
      {"(F)ront (B)ack ", 'f', 1},
      {"(P)rinter (F)ile (S)creen", 'S', 3},
      {"(Y)es (N)o", 'x', 0},
      {"(Y)es (N)o", keys::kEsc, 0},
      {"plain words", 'p', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::HotChoice(c.words, c.key), c.choice) << c.words << " " << c.key;
  }
  EXPECT_EQ(console::ChoiceWords("(A)ll_cards  (T)agged_cards "),
            (std::vector<std::string>{"(A)ll cards", "(T)agged cards"}));
}

TEST_F(ChoicePromptTest, AClickOnAWordOrAnEntryTakesIt) {
  // "Send to where?  " at 20: (P)rinter 36..44, (F)ile 46..51, (S)creen 53..61.
  struct Case {
    int col, row;
    int answer;
  };
  const Case words[] = {{36, 13, 1}, {44, 13, 1}, {51, 13, 2},
                        {53, 13, 3}, {45, 13, 1},  // the blank between words: Enter on the lit word
                        {37, 12, 1}};              // another row: Enter
  for (const Case& c : words) {
    host_->PushClick(c.col, c.row);
    const console::ChoiceResult result =
        console::ChoicePrompt(20, 13, "Send to where?  ", "(P)rinter (F)ile (S)creen", 1);
    EXPECT_EQ(result.key, keys::kMouseLeftButton) << c.col << "," << c.row;
    EXPECT_EQ(result.answer, c.answer) << c.col << "," << c.row;
    EXPECT_EQ(result.choice, c.answer) << c.col << "," << c.row;
  }
  // The list choice: entries at column 49, rows 10 on, 9 wide.
  const std::vector<std::string> entries = {"Last Name", "Company", "City"};
  const Case lines[] = {{49, 11, 2}, {57, 12, 3}, {58, 12, 1}, {49, 13, 1}};
  for (const Case& c : lines) {
    host_->PushClick(c.col, c.row);
    const console::ChoiceResult result = console::ListChoice(28, 10, "Sort in Order by :   ", entries, 1);
    EXPECT_EQ(result.answer, c.answer) << c.col << "," << c.row;
  }
}

TEST_F(ChoicePromptTest, ListChoiceStandsBelowItselfRightOfThePrompt) {
  const std::vector<std::string> entries = {"Last Name", "Company", "City",  "State",  "Zip Code",
                                            "Code",      "Keyword", "Phone", "Address"};
  Push({keys::kDown, keys::kDown, keys::kEnter});
  console::ChoiceResult result = console::ListChoice(28, 10, "Sort in Order by :   ", entries, 1);
  EXPECT_EQ(result.key, keys::kEnter);
  EXPECT_EQ(result.answer, 3);
  EXPECT_EQ(host_->Text(28, 10, 30), "Sort in Order by :   Last Name");
  for (int i = 0; i < 9; ++i) {
    std::string shown = entries[static_cast<std::size_t>(i)];
    shown.resize(9, ' ');
    EXPECT_EQ(host_->Text(49, 10 + i, 9), shown);
    const std::uint8_t attr = i == 2 ? kHighlightAttr : kPromptAttr;
    EXPECT_EQ(host_->Attr(49, 10 + i), attr) << i;
    EXPECT_EQ(host_->Attr(57, 10 + i), attr) << i;  // the bar is as wide as the widest entry
  }

  struct Case {
    int highlighted;
    std::vector<int> key_list;
    int key, choice, answer;
  };
  const Case cases[] = {
      {1, {keys::kUp, keys::kEnter}, keys::kEnter, 9, 9},
      {9, {keys::kDown, keys::kMouseLeftButton}, keys::kMouseLeftButton, 1, 1},
      {4, {keys::kEnd, keys::kEnter}, keys::kEnter, 9, 9},
      {4, {keys::kHome, keys::kEnter}, keys::kEnter, 1, 1},
      {5, {keys::kEsc}, keys::kEsc, 5, 0},
      {2, {keys::kMouseRightButton}, keys::kMouseRightButton, 2, 0},
  };
  for (const Case& c : cases) {
    Push(c.key_list);
    result = console::ListChoice(28, 10, "Sort in Order by :   ", entries, c.highlighted);
    EXPECT_EQ(result.key, c.key) << c.highlighted;
    EXPECT_EQ(result.choice, c.choice) << c.highlighted;
    EXPECT_EQ(result.answer, c.answer) << c.highlighted;
  }
}

}  // namespace
