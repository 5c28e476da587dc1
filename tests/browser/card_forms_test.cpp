// The card forms: where each key moves the cursor, the masks, the input help
// and keeping the text under the cursor when the card is turned.
#include "screen/card_forms.h"

#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "console/form.h"
#include "platform/keys.h"
#include "platform/sound.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;
using cardfile::CardField;

class CardForms : public BrowserTest {};

// The field under the cursor after each key of a walk from field 1.
std::vector<int> Walk(platform::HeadlessHost& host, int table, const std::vector<int>& moves) {
  screen::DefineForms();
  console::ActivateTable(table);
  std::vector<int> fields;
  console::ActiveTableSettings().key_hook = [&](int) {
    fields.push_back(console::CurrentField());
    return console::HookAction::kPass;
  };
  for (int key : moves) host.PushKey(key);
  host.PushKey(keys::kEsc);
  console::RunForm(1);
  fields.erase(fields.begin());  // before the first key
  return fields;
}

TEST_F(CardForms, FrontNeighbours) {
  struct Case {
    std::string name;
    std::vector<int> keys;
    std::vector<int> fields;
  };
  const std::vector<Case> cases = {
      {"tab order", std::vector<int>(13, keys::kTab), {2, 3, 12, 13, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
      {"up from first", {keys::kUp}, {11}},
      {"shift+tab",
       {keys::kTab, keys::kTab, keys::kShiftTab, keys::kTab, keys::kTab, keys::kTab, keys::kShiftTab},
       {2, 3, 8, 9, 10, 11, 10}},
      {"down", std::vector<int>(4, keys::kDown), {2, 3, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(*host_, screen::kFrontTable, c.keys), c.fields);
  }
}

TEST_F(CardForms, BackAndNotePadRings) {
  EXPECT_EQ(Walk(*host_, screen::kBackTable, {keys::kUp, keys::kDown, keys::kEnter}),
            (std::vector<int>{11, 1, 2}));
  EXPECT_EQ(Walk(*host_, screen::kNotePadTable, {keys::kUp, keys::kShiftTab, keys::kDown, keys::kDown}),
            (std::vector<int>{24, 23, 24, 1}));
}

TEST_F(CardForms, MasksAndTheFullFieldMove) {
  MakeCards({});
  Press({keys::kEnter});  // Add Mode from the empty file's menu
  Type(std::string(25, 'a'));
  Type("b");                                             // the 26th goes to the last name
  for (int i = 0; i < 5; ++i) Press({keys::kShiftTab});  // 1, 11, 10, 9, then the zip field (8)
  Then([this] { platform::ClearBeepLog(); });
  Type("12x3E-");
  Then([this] {
    EXPECT_EQ(platform::BeepLog(), (std::vector<platform::BeepRecord>{{750, 150}}));
    EXPECT_EQ(Text(60, 15, 10), "123E--····");
  });
  Press({keys::kF10, keys::kEsc, keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(FieldsOf(StoredCard(1)), (Fields{{CardField::FirstName, std::string(25, 'A')},
                                             {CardField::LastName, "B"},
                                             {CardField::Zip, "123E-"},
                                             {CardField::Tag, "0"}}));
}

TEST_F(CardForms, InputHelp) {
  MakeCards({{"ANN", "ADAMS"}});
  Press({keys::kCtrlE, keys::kF1});
  Then([this] {
    ExpectSeen({{Centred("******* Input Screen Help *******"), 4, "******* Input Screen Help *******", 0x2F},
                {7, 3, "╔", 0x2F},
                {10, 6, "F10 ........... Save Card and Continue", 0x2F},
                {10, 9, "←→............. Move cursor left and right in field", 0x2F},
                {10, 18, "Enter ......... Move cursor to next input field", 0x2F},
                {10, 20, "Mouse ......... Right button - same as Esc", 0x2F},
                {10, 23, "PgDn .......... Back side of Card", 0x2F}},
               "input help");
  });
  Press({' '});  // closes the help; the form goes on
  Type("X");
  Press({keys::kF10});
  Then([this] { EXPECT_EQ(Text(23, 9, 4), "XANN"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

}  // namespace
}  // namespace browsertest
