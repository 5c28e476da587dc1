#include "console/form.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/video.h"

namespace {

namespace keys = platform::keys;
using console::FormResult;
using console::HookAction;

const platform::BeepRecord kFormBeep{750, 150};

struct FieldDef {
  console::FieldNeighbours neighbours;
  int col, row;
  std::string mask;
};

// A front table shaped like the card front, and a short second table.
const std::vector<FieldDef> kFront = {
    {{11, 2, 11, 2}, 23, 9, std::string(25, '!')},   // 1 first name
    {{1, 3, 1, 3}, 23, 10, std::string(25, '!')},    // 2 last name
    {{2, 12, 8, 12}, 23, 11, std::string(35, '!')},  // 3 company
    {{13, 5, 3, 5}, 23, 13, std::string(35, '!')},   // 4 address 1
    {{4, 6, 4, 6}, 23, 14, std::string(35, '!')},    // 5 address 2
    {{5, 7, 5, 7}, 23, 15, std::string(20, '!')},    // 6 city
    {{6, 8, 6, 8}, 50, 15, "!!"},                    // 7 state
    {{7, 9, 7, 9}, 60, 15, "#####-####"},            // 8 zip
    {{8, 10, 8, 10}, 23, 17, std::string(47, '!')},  // 9 keywords 1
    {{9, 11, 9, 11}, 23, 18, std::string(47, '!')},  // 10 keywords 2
    {{10, 1, 10, 1}, 23, 19, std::string(47, '!')},  // 11 keywords 3
    {{3, 13, 3, 13}, 56, 9, "(###) ###-####"},       // 12 phone
    {{12, 4, 12, 4}, 56, 10, "!"},                   // 13 code
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::CreateTables(2);
    console::ActivateTable(1);
    console::CreateFields(static_cast<int>(kFront.size()));
    console::ActiveTableSettings().AddEndKeys({keys::kF10});
    for (std::size_t i = 0; i < kFront.size(); ++i) {
      const FieldDef& f = kFront[i];
      console::AddField(static_cast<int>(i) + 1, f.neighbours, f.col, f.row,
                        console::BindString(front_[i + 1]), f.mask);
    }
    console::ActivateTable(2);
    console::CreateFields(2);
    console::ActiveTableSettings().AddEndKeys({keys::kF10});
    console::AddField(1, {2, 2, 2, 2}, 10, 9, console::BindString(pad_[0]), "!!!!!");
    console::AddField(2, {1, 1, 1, 1}, 10, 10, console::BindString(pad_[1]), "!!!!!");
    console::ActivateTable(1);
    platform::ClearBeepLog();
  }
  void TearDown() override {
    console::DisposeFields();
    console::CloseWindowsTo(0);
  }

  // A hook that ends the form on PgDn, so a test can see where the cursor is.
  void EndOnPgDn() {
    console::ActiveTableSettings().key_hook = [](int key) {
      return key == keys::kPgDn ? HookAction::kEndForm : HookAction::kPass;
    };
  }

  platform::ScopedHeadlessHost host_;
  std::array<std::string, 14> front_{};  // front_[id]
  std::array<std::string, 2> pad_{};
};

struct MoveCase {
  int from;
  int key;
  int to;
};

TEST_F(FormTest, MovementKeysGoToTheNamedNeighbours) {
  EndOnPgDn();
  const std::vector<MoveCase> cases = {
      {1, keys::kTab, 2},
      {11, keys::kTab, 1},
      {1, keys::kUp, 11},
      {1, keys::kDown, 2},
      {3, keys::kShiftTab, 8},
      {4, keys::kShiftTab, 3},
      {3, keys::kDown, 12},
      {1, keys::kEnter, 2},
      {1, keys::kCtrlRight, 2},
      {2, keys::kCtrlLeft, 1},
      {1, keys::kMouseLeftButton, 2},
      {1, keys::kMouseRight, 2},
      {2, keys::kMouseLeft, 1},
      {1, keys::kMouseUp, 11},
      {12, keys::kMouseDown, 13},
  };
  for (const MoveCase& c : cases) {
    host_->PushKeys({c.key, keys::kPgDn});
    EXPECT_EQ(console::RunForm(c.from).field, c.to) << "from " << c.from << " key " << c.key;
  }
  EXPECT_TRUE(platform::BeepLog().empty());
}

TEST_F(FormTest, TabWalksTheWholeCardAndBackToTheFirstField) {
  std::vector<int> order;
  console::ActiveTableSettings().key_hook = [&order](int key) {
    order.push_back(console::CurrentField());
    return key == keys::kPgDn ? HookAction::kEndForm : HookAction::kPass;
  };
  for (int i = 0; i < 13; ++i) host_->PushKey(keys::kTab);
  host_->PushKey(keys::kPgDn);
  console::RunForm(1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 12, 13, 4, 5, 6, 7, 8, 9, 10, 11, 1}));
}

TEST_F(FormTest, TypedTextIsCopiedWhenTheCursorLeavesAndOnF10) {
  host_->PushText("john");
  host_->PushKey(keys::kTab);
  host_->PushText("smith");
  host_->PushKey(keys::kF10);  // still in the last-name field
  const FormResult result = console::RunForm(1);
  EXPECT_EQ(result.key, keys::kF10);
  EXPECT_EQ(result.field, 2);
  EXPECT_EQ(front_[1], "JOHN");
  EXPECT_EQ(front_[2], "SMITH");
  // All fields shown again from their variables, in the inactive colours.
  EXPECT_EQ(host_->Text(23, 10, 7), "SMITH··");
  EXPECT_EQ(host_->Attr(23, 10), 0x1F);
}

TEST_F(FormTest, CancelKeysDropOnlyTheFieldUnderTheCursor) {
  for (int cancel : {keys::kEsc, keys::kMouseRightButton}) {
    front_[1] = "OLD FIRST";
    front_[2] = "OLD LAST";
    host_->PushKey(keys::Alt('D'));
    host_->PushText("ann");
    host_->PushKey(keys::kTab);
    host_->PushKey(keys::Alt('D'));
    host_->PushText("lee");
    host_->PushKey(cancel);
    const FormResult result = console::RunForm(1);
    EXPECT_EQ(result.key, cancel);
    EXPECT_EQ(result.text, "LEE");
    EXPECT_EQ(front_[1], "ANN") << "a field left earlier keeps its copy";
    EXPECT_EQ(front_[2], "OLD LAST");
    EXPECT_EQ(host_->Text(23, 10, 8), "OLD LAST");
  }
}

TEST_F(FormTest, HookSeesKeysFirstAndCanConsumeThemOrEndTheForm) {
  front_[3] = "ACME";
  std::vector<std::string> seen_text;
  console::ActiveTableSettings().key_hook = [&](int key) {
    if (key == keys::kF1) {
      seen_text.push_back(console::CurrentFieldText());
      return HookAction::kConsumed;
    }
    if (key == 'q') return HookAction::kConsumed;  // the form never sees it
    return key == keys::kPgUp ? HookAction::kEndForm : HookAction::kPass;
  };
  host_->PushKey(keys::kEnd);
  host_->PushText(" qinc");
  host_->PushKey(keys::kF1);
  host_->PushKey(keys::kPgUp);
  const FormResult result = console::RunForm(3);
  EXPECT_EQ(seen_text, std::vector<std::string>{"ACME INC"});
  EXPECT_EQ(result.key, keys::kPgUp);
  EXPECT_EQ(result.field, 3);
  EXPECT_EQ(result.text, "ACME INC");
  EXPECT_EQ(front_[3], "ACME") << "ending from the hook does not copy";
  EXPECT_EQ(host_->Text(23, 11, 6), "ACME··") << "fields are shown again from their variables";
  EXPECT_TRUE(platform::BeepLog().empty());

  // A caller that keeps the unfinished text stores it itself.
  console::SetFieldText(result.field, result.text);
  EXPECT_EQ(front_[3], "ACME INC");
}

TEST_F(FormTest, FullFieldMovesOnInInsertModeOnly) {
  host_->PushText(std::string(24, 'a'));
  host_->PushText("bc");  // the 25th letter fills the field; "c" lands in the last name
  host_->PushKeys({keys::kShiftTab, keys::kIns, keys::kEnd, keys::kLeft});
  host_->PushText("xy");  // overwrite: the last position is replaced, no move
  host_->PushKey(keys::kF10);
  const FormResult result = console::RunForm(1);
  EXPECT_EQ(front_[2], "C");
  EXPECT_EQ(result.field, 1);
  EXPECT_EQ(front_[1], std::string(24, 'A') + "X");
  // "y" found no position left and was refused.
  EXPECT_EQ(platform::BeepLog(), std::vector<platform::BeepRecord>{kFormBeep});
}

TEST_F(FormTest, RefusedAndUnhandledKeysBeepAndLeaveTheText) {
  host_->PushText("12a3E");   // zip: "a" refused, "E" taken
  host_->PushKey(keys::kF3);  // no meaning in a form
  host_->PushKey(keys::kRefusedChar);
  host_->PushKey(keys::kF10);
  console::RunForm(8);
  EXPECT_EQ(front_[8], "123E");
  EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{kFormBeep, kFormBeep, kFormBeep}));
  EXPECT_EQ(host_->Text(60, 15, 10), "123E·-····");
}

struct PhoneCase {
  std::string stored;        // the phone before the form
  std::vector<int> keys;     // typed in the phone field; F2 looks at it
  std::string while_typing;  // the phone field at F2
  std::string after;         // the variable after F10
  std::string shown;         // the field after the form
  int beeps;
  int end_field;  // where the cursor was at F10
};

std::vector<int> Typed(std::string_view text) { return std::vector<int>(text.begin(), text.end()); }

std::vector<int> Then(std::vector<int> first, std::initializer_list<int> more) {
  first.insert(first.end(), more);
  return first;
}

TEST_F(FormTest, PhoneFieldTakesAnInternationalNumberAfterAPlusAtItsStart) {
  const std::vector<PhoneCase> cases = {
      // Blanks and marks are refused as the mask refuses them; the number
      // stays in its field, the next one gets nothing.
      {"", Then(Typed("+49 171 1234567"), {keys::kF2}), "+491711234567·", "+491711234567", "+491711234567·",
       2, 12},
      {"", Then(Typed("+1-800.555E"), {keys::kF2}), "+1800555······", "+1800555", "+1800555······", 3, 12},
      // Full: the digit after the thirteenth is refused, no move on.
      {"", Then(Typed("+12345678901234"), {keys::kF2}), "+1234567890123", "+1234567890123", "+1234567890123",
       1, 12},
      // Ten digits without "+" as ever: the mask, and the full field moves on.
      {"", Then(Typed("2175550100"), {keys::kF2}), "(217) 555-0100", "2175550100", "(217) 555-0100", 0, 13},
      {"", Then(Typed("217+555"), {keys::kF2}), "(217) 555-····", "217555", "(217) 555-····", 1, 12},
      // A "+" at the start of a US number goes before it or over its first
      // digit, as other characters typed there do.
      {"2175550100", Typed("+"), "", "+2175550100", "+2175550100···", 0, 12},
      {"2175550100", {keys::kIns, '+'}, "", "+175550100", "+175550100····", 0, 12},
      // A stored international number edits the same way; digits typed at
      // its start go after the "+", a "+" there leaves it as it is.
      {"+4930123", Then(Typed("+7"), {keys::kF2}), "+74930123·····", "+74930123", "+74930123·····", 0, 12},
      {"+4930123",
       {keys::kHome, '9', keys::kEnd, '4', keys::kF2},
       "+949301234····",
       "+949301234",
       "+949301234····",
       0,
       12},
      // Deleting the "+" brings the mask back with the digits that fit it;
      // those that do not are dropped with a beep.
      {"+491711234567",
       {keys::kRight, keys::kBackspace, keys::kF2},
       "(491) 711-2345",
       "4917112345",
       "(491) 711-2345",
       1,
       12},
      {"+4930", {keys::kDel, keys::kF2}, "(493) 0··-····", "4930", "(493) 0··-····", 0, 12},
      {"+4930", {keys::Alt('D'), '5', keys::kF2}, "(5··) ···-····", "5", "(5··) ···-····", 0, 12},
  };
  std::string at_f2;
  console::AllowInternationalNumber(12);
  console::ActiveTableSettings().key_hook = [&](int key) {
    if (key != keys::kF2) return HookAction::kPass;
    at_f2 = host_->Text(56, 9, 14);
    return HookAction::kConsumed;
  };
  for (const PhoneCase& c : cases) {
    front_[12] = c.stored;
    front_[13].clear();
    at_f2.clear();
    platform::ClearBeepLog();
    for (int key : c.keys) host_->PushKey(key);
    host_->PushKey(keys::kF10);
    const FormResult result = console::RunForm(12);
    SCOPED_TRACE(c.stored + " / " + c.after);
    EXPECT_EQ(at_f2, c.while_typing);
    EXPECT_EQ(front_[12], c.after);
    EXPECT_EQ(front_[13], "");
    EXPECT_EQ(host_->Text(56, 9, 14), c.shown);
    EXPECT_EQ(platform::BeepLog().size(), static_cast<std::size_t>(c.beeps));
    EXPECT_EQ(result.field, c.end_field);
  }
}

TEST_F(FormTest, AltDEmptiesOnlyTheCurrentField) {
  front_[1] = "MARY";
  front_[2] = "JONES";
  host_->PushKeys({keys::kTab, keys::Alt('D'), keys::kF10});
  console::RunForm(1);
  EXPECT_EQ(front_[1], "MARY");
  EXPECT_EQ(front_[2], "");
}

TEST_F(FormTest, AltEAsksOnRow24AndErasesEveryFieldOnlyAfterY) {
  console::ActiveTableSettings().question_attr = 0x2F;
  console::WriteText(1, 24, "row 24 before the question", 0x1F);
  const std::string row24 = host_->Row(24);
  for (int answer : {int{'Y'}, int{'y'}, int{'N'}, keys::kEsc}) {
    const bool erase = answer == 'Y' || answer == 'y';
    front_.fill("KEEP");
    std::string question;
    std::uint8_t question_attr = 0;
    host_->PushKeys({keys::kDown, keys::kDown, keys::Alt('E')});
    bool asked = false;
    host_->OnDry([&] {  // the answer is typed once the question is on the screen
      if (asked) return;
      asked = true;
      question = host_->Row(24);
      question_attr = host_->Attr(40, 24);
      host_->PushKey(answer);
      host_->PushText("z");
      host_->PushKey(keys::kF10);
    });
    const FormResult result = console::RunForm(1);
    EXPECT_NE(question.find("Erase all entries!  Are you sure? (Y/N)"), std::string::npos);
    EXPECT_EQ(question_attr, 0x2F);
    EXPECT_EQ(host_->Row(24), row24) << "row 24 comes back after the answer";
    if (erase) {
      EXPECT_EQ(result.field, 1) << answer;
      EXPECT_EQ(front_[1], "Z");
      for (int id = 2; id <= 13; ++id) EXPECT_EQ(front_[static_cast<std::size_t>(id)], "") << id;
    } else {
      EXPECT_EQ(result.field, 3) << answer;
      EXPECT_EQ(front_[3], "ZKEEP");
      EXPECT_EQ(front_[13], "KEEP");
    }
  }
}

TEST_F(FormTest, ShowFieldsUsesTheInactiveColoursAndTheRunTheActiveColour) {
  front_[12] = "5551234";
  console::ShowFields();
  EXPECT_EQ(host_->Text(56, 9, 14), "(555) 123-4···");
  EXPECT_EQ(host_->Text(56, 10, 1), "·");
  EXPECT_EQ(host_->Attr(56, 9), 0x1F);

  std::uint8_t active = 0;
  std::uint8_t other = 0;
  console::ActiveTableSettings().key_hook = [&](int) {
    active = host_->Attr(56, 9);
    other = host_->Attr(23, 9);
    return HookAction::kEndForm;
  };
  host_->PushKey(keys::kF1);
  console::RunForm(12);
  EXPECT_EQ(active, 0x70);
  EXPECT_EQ(other, 0x1F);
  EXPECT_EQ(host_->Attr(56, 9), 0x1F);
}

TEST_F(FormTest, MonochromeDisplayGetsTheMonochromeFieldColours) {
  platform::SetColourDisplay(false);
  console::CreateTables(1);
  EXPECT_EQ(console::ActiveTableSettings().active_attr, 0x70);
  EXPECT_EQ(console::ActiveTableSettings().inactive_attr, 0x0F);
  EXPECT_EQ(console::ActiveTableSettings().message_attr, 0x70);
  EXPECT_EQ(console::ActiveTableSettings().question_attr, 0x70);
}

TEST_F(FormTest, HookCanRunAnotherTableOverTheFormAndTheFormGoesOn) {
  console::ActiveTableSettings().key_hook = [this](int key) {
    if (key != keys::kF5) return HookAction::kPass;
    console::ActivateTable(2);
    console::ShowFields();
    const FormResult inner = console::RunForm(1);
    EXPECT_EQ(inner.key, keys::kF10);
    EXPECT_EQ(console::CurrentField(), 1) << "back in the outer form's hook";
    EXPECT_EQ(console::CurrentFieldText(), "AB");
    console::ActivateTable(1);
    return HookAction::kConsumed;
  };
  host_->PushText("ab");
  host_->PushKey(keys::kF5);
  host_->PushText("note");
  host_->PushKeys({keys::kTab});
  host_->PushText("two");
  host_->PushKey(keys::kF10);  // ends the note pad
  host_->PushText("c");        // back in the first-name field, its text intact
  host_->PushKey(keys::kF10);
  console::RunForm(1);
  EXPECT_EQ(pad_[0], "NOTE");
  EXPECT_EQ(pad_[1], "TWO");
  EXPECT_EQ(front_[1], "ABC");
}

TEST_F(FormTest, FieldThatMayNotBeEmptyHoldsTheCursor) {
  console::ActiveTableSettings().empty_allowed = false;
  front_[1] = "X";
  host_->PushKeys({keys::Alt('D'), keys::kTab, keys::kF10});
  host_->PushText("y");
  host_->PushKey(keys::kF10);
  const FormResult result = console::RunForm(1);
  EXPECT_EQ(result.field, 1);
  EXPECT_EQ(front_[1], "Y");
  EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{kFormBeep, kFormBeep}));
}

TEST_F(FormTest, FieldMessageShowsOnRow24WhileTheCursorIsInTheField) {
  console::SetFieldMessage(8, "Zip code: digits only");
  console::WriteText(1, 24, "under the message", 0x1F);
  const std::string row24 = host_->Row(24);
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attrs;
  console::ActiveTableSettings().key_hook = [&](int) {
    rows.push_back(host_->Row(24));
    attrs.push_back(host_->Attr(40, 24));
    return HookAction::kPass;
  };
  host_->PushKeys({keys::kTab, keys::kTab, keys::kEsc});
  console::RunForm(7);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], row24);
  EXPECT_NE(rows[1].find("Zip code: digits only"), std::string::npos);
  EXPECT_EQ(attrs[1], 0x2F) << "the message colours";
  EXPECT_EQ(rows[2], row24);
  EXPECT_EQ(host_->Row(24), row24);
}

TEST_F(FormTest, DefinitionErrorsAreReported) {
  EXPECT_THROW(console::ActivateTable(3), std::out_of_range);
  EXPECT_THROW(console::AddField(14, {1, 1, 1, 1}, 1, 1, {}, "!"), std::out_of_range);
  EXPECT_THROW(console::RunForm(0), std::out_of_range);
  console::DisposeFields();
  EXPECT_EQ(console::ActiveTable(), 0);
  EXPECT_THROW(console::ShowFields(), std::out_of_range);
}

}  // namespace
