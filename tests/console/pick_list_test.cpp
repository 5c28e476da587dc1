#include "console/pick_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace {

namespace keys = platform::keys;

const std::vector<std::string> kFieldNames = {"Last Name", "First Name", "Company",         "Address 1",
                                              "Address 2", "City",       "State",           "Zip code",
                                              "Phone #",   "Note 1",     "Note 2",          "Note 3",
                                              "Code",      "Not found",  "Start Conversion"};

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::CloseWindowsTo(0);
    console::FillArea(1, 1, 80, 25, 177, 0x11);
    settings_.left_col = 28;
    settings_.right_col = 50;
    settings_.box_attr = 0x1F;
  }
  void TearDown() override { console::CloseWindowsTo(0); }

  console::PickResult Pick(const std::vector<int>& key_list, int highlighted = 1) {
    for (int key : key_list) host_->PushKey(key);
    return console::PickList(kFieldNames, settings_, highlighted);
  }

  // Types `before`; when the pick list then waits, `look` checks the screen
  // and `after` is typed.
  console::PickResult PickAndLook(const std::vector<int>& before, const std::function<void()>& look,
                                  const std::vector<int>& after, int highlighted = 1) {
    bool looked = false;
    host_->OnDry([&] {
      if (looked) return;
      looked = true;
      look();
      for (int key : after) host_->PushKey(key);
    });
    const console::PickResult result = Pick(before, highlighted);
    host_->OnDry(nullptr);
    EXPECT_TRUE(looked);
    return result;
  }

  platform::ScopedHeadlessHost host_;
  console::PickListSettings settings_;
};

TEST_F(PickListTest, DrawsTheBoxTheBarAndTheHotLettersAndRestoresTheScreen) {
  const platform::VideoState before = platform::Video();
  const console::PickResult result =
      PickAndLook({},
                  [this] {
                    EXPECT_EQ(host_->Char(28, 5), 201);  // the box, 15 lines inside
                    EXPECT_EQ(host_->Char(50, 21), 188);
                    EXPECT_EQ(host_->Text(29, 6, 21), " Last Name           ");
                    EXPECT_EQ(host_->Text(29, 20, 21), " Start Conversion    ");
                    EXPECT_EQ(host_->Attr(29, 6), 0x5F);  // the bar, white on magenta
                    EXPECT_EQ(host_->Attr(49, 6), 0x5F);
                    EXPECT_EQ(host_->Attr(30, 6), 0x5E);  // its hot letter in yellow on magenta
                    EXPECT_EQ(host_->Attr(29, 7), 0x1F);
                    EXPECT_EQ(host_->Attr(30, 7), 0x1E);  // "First Name": F in yellow
                    EXPECT_EQ(host_->Attr(31, 7), 0x1F);
                    EXPECT_EQ(host_->Attr(31, 14), 0x1F);  // "Phone #": only the first capital
                    EXPECT_EQ(host_->Attr(30, 14), 0x1E);
                  },
                  {keys::kEnter});
  EXPECT_EQ(result.choice, 1);
  EXPECT_EQ(result.key, keys::kEnter);
  EXPECT_EQ(platform::Video().cells, before.cells);
  EXPECT_EQ(console::WindowDepth(), 0);
}

TEST_F(PickListTest, KeysMoveTheBarAndEndThePick) {
  struct Case {
    int highlighted;
    std::vector<int> key_list;
    int choice, key;
  };
  const Case cases[] = {
      {1, {keys::kDown, keys::kDown, keys::kEnter}, 3, keys::kEnter},
      {1, {keys::kUp, keys::kEnter}, 1, keys::kEnter},  // stops at the top
      {15, {keys::kDown, keys::kEnter}, 15, keys::kEnter},
      {1, {keys::kEnd, keys::kUp, keys::kEnter}, 14, keys::kEnter},
      {9, {keys::kHome, keys::kMouseLeftButton}, 1, keys::kMouseLeftButton},
      {1, {keys::kRight, keys::kMouseDown, keys::kMouseUp, keys::kEnter}, 2, keys::kEnter},
      {1, {keys::kPgDn, keys::kEnter}, 15, keys::kEnter},  // a box height: 15 lines
      {15, {keys::kPgUp, keys::kEnter}, 1, keys::kEnter},
      {1, {'s', keys::kEnter}, 7, keys::kEnter},                  // State
      {1, {'s', 'S', keys::kEnter}, 15, keys::kEnter},            // then Start Conversion
      {15, {'s', keys::kEnter}, 7, keys::kEnter},                 // round past the end
      {1, {'n', 'n', 'n', 'n', keys::kEnter}, 14, keys::kEnter},  // Note 1..3, Not found
      {3, {'x', keys::kTab, keys::kEnter}, 3, keys::kEnter},      // no entry has X
      {4, {keys::kEsc}, 0, keys::kEsc},
      {4, {keys::kMouseRightButton}, 0, keys::kMouseRightButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.highlighted << " first key " << c.key_list.front());
    const console::PickResult result = Pick(c.key_list, c.highlighted);
    EXPECT_EQ(result.choice, c.choice);
    EXPECT_EQ(result.key, c.key);
    EXPECT_EQ(host_->PendingKeys(), 0u);
  }
}

TEST_F(PickListTest, AClickPicksTheLineItHits) {
  settings_.visible_lines = 5;  // lines 6 to 10 show entries
  struct Case {
    const char* what;
    std::vector<int> before;
    int col, row;
    int choice;
  };
  const Case cases[] = {
      {"the third line", {}, 40, 8, 3},
      {"a line after the box scrolled", {keys::kEnd}, 29, 6, 11},
      {"the border: the highlighted entry, as Enter", {keys::kDown}, 28, 8, 2},
      {"below the box: the highlighted entry, as Enter", {}, 40, 20, 1},
  };
  for (const Case& c : cases) {
    for (int key : c.before) host_->PushKey(key);
    host_->PushClick(c.col, c.row);
    const console::PickResult result = console::PickList(kFieldNames, settings_);
    EXPECT_EQ(result.choice, c.choice) << c.what;
    EXPECT_EQ(result.key, keys::kMouseLeftButton) << c.what;
  }
}

TEST_F(PickListTest, EscIsIgnoredWhenNotAllowed) {
  settings_.esc_allowed = false;
  const console::PickResult result = Pick({keys::kEsc, keys::kMouseRightButton, keys::kDown, keys::kEnter});
  EXPECT_EQ(result.choice, 2);
  EXPECT_EQ(result.key, keys::kEnter);
}

TEST_F(PickListTest, AShortBoxScrollsToKeepTheBarInView) {
  settings_.visible_lines = 5;
  const console::PickResult result =
      PickAndLook({keys::kEnd, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kDown, keys::kDown,
                   keys::kDown, keys::kDown},
                  [this] {
                    EXPECT_EQ(host_->Char(28, 11), 200);  // 5 lines: rows 6..10 inside
                    // After End the view ends at the last entry and the moves inside it keep it.
                    EXPECT_EQ(host_->Text(30, 6, 9), "Note 2   ");
                    EXPECT_EQ(host_->Text(30, 10, 16), "Start Conversion");
                    EXPECT_EQ(host_->Attr(29, 10), 0x5F);
                  },
                  {keys::kPgUp, keys::kEnter});
  EXPECT_EQ(result.choice, 10);
}

TEST_F(PickListTest, WithoutColumnsTheBoxIsCentredAroundTheLongestEntry) {
  settings_.left_col = 0;
  settings_.visible_lines = 3;
  const console::PickResult result = PickAndLook(
      {},
      [this] {
        // "Start Conversion" is 16 long: a box of 20 columns from column 30.
        EXPECT_EQ(host_->Char(30, 5), 201);
        EXPECT_EQ(host_->Char(49, 5), 187);
        EXPECT_EQ(host_->Char(49, 9), 188);
      },
      {keys::kEnter}, 2);
  EXPECT_EQ(result.choice, 2);
}

}  // namespace
