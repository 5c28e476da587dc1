// Add Mode, editing and deleting cards, through the running browser.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/browse_keys.h"
#include "browser_fixture.h"
#include "cardfile/card_store.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "screen/browser_state.h"

namespace browsertest {
namespace {

namespace keys = platform::keys;
using cardfile::CardField;
using cardfile::CardIndex;

// The two tones of one refused key, in order. It is compared with the whole log, so the log must
// be cleared before the key under test.
const std::vector<platform::BeepRecord> kErrorBeep = {{800, 150}, {600, 100}};

// Adds checks that look past the screen into the store: which record is current, and whether the
// indexes agree with the cards after an add, edit or delete.
class CardEdit : public BrowserTest {
 protected:
  // Gives 0 when no card is current, as after the last card of the list is deleted.
  std::int32_t Current() { return cardfile::Store().CurrentRecNo; }
  // Every index holds exactly one entry of the card.
  void ExpectIndexedOnce(std::int32_t record) {
    // Goes through all indexes, also those of fields the card leaves empty: a card without a phone
    // must still have its one entry in the phone index. Counting catches a doubled entry as well
    // as a missing one.
    for (int i = 0; i < cardfile::kIndexCount; ++i) {
      EXPECT_EQ(CountEntries(static_cast<CardIndex>(i), record), 1) << "index " << i << " card " << record;
    }
  }
  // The counterpart for a deleted card: one entry left in any index would still lead to a record
  // that is gone.
  void ExpectNotIndexed(std::int32_t record) {
    for (int i = 0; i < cardfile::kIndexCount; ++i) {
      EXPECT_EQ(CountEntries(static_cast<CardIndex>(i), record), 0) << "index " << i << " card " << record;
    }
  }
};

TEST_F(CardEdit, AddModeStoresEachCardOnF10UntilEsc) {
  // The empty file opens the menu on Add / Add card: Enter starts Add Mode.
  Press({keys::kEnter});
  Then([this] {
    ExpectPlaces({{Centred("Add Mode"), 6, "Add Mode", 0x4F},
                  {10, 6, " ", 0x4F},
                  {7, 23, "   F1=Help    F10=Save    ESC=Abort    PgDn=Back    PgUp=Front    ", 0x1F},
                  {23, 9, "·", 0x70}},  // the cursor's field
                 "add mode");
  });
  // Typed in lower case on purpose: the front fields store capitals, as the checks after the run
  // show.
  Type("john");
  Press({keys::kTab});
  Type("smith");
  Press({keys::kF10});
  Then([this] {
    EXPECT_EQ(Text(23, 9, 4), "····");  // a new empty card at once
    EXPECT_EQ(Text(Centred("Add Mode"), 6, 8), "Add Mode");
    // Record 1 is in the index while Add Mode is still on, so each F10 stores its own card and
    // nothing waits for Esc.
    EXPECT_EQ(AllRecords(CardIndex::LName), (std::vector<std::int32_t>{1}));
  });
  Type("mary");
  Press({keys::kTab});
  Type("adams");
  Press({keys::kF10});
  // This third card is begun but never saved; Esc must drop it and leave just the two records.
  Type("not kept");
  Press({keys::kEsc});
  Then([this] {
    // The last card added is shown, in Browse Mode.
    EXPECT_EQ(Text(23, 9, 4), "MARY");
    EXPECT_EQ(Text(23, 10, 5), "ADAMS");
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
    EXPECT_EQ(Text(7, 23, 12), " F1=Help    ");
    EXPECT_EQ(Current(), 2);
  });
  Press({keys::kDown});  // Down goes on from the card added
  Then([this] { EXPECT_EQ(Text(23, 10, 5), "SMITH"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  ForgetPool();
  // From here on the stored records count, not the screen. The tag was never typed, yet a new card
  // holds "0" there.
  EXPECT_EQ(FieldsOf(StoredCard(1)),
            (Fields{{CardField::FirstName, "JOHN"}, {CardField::LastName, "SMITH"}, {CardField::Tag, "0"}}));
  EXPECT_EQ(FieldsOf(StoredCard(2)),
            (Fields{{CardField::FirstName, "MARY"}, {CardField::LastName, "ADAMS"}, {CardField::Tag, "0"}}));
  // The order is by last name, ADAMS before SMITH, and not by record number.
  EXPECT_EQ(AllRecords(CardIndex::LName), (std::vector<std::int32_t>{2, 1}));
  ExpectIndexedOnce(1);
  ExpectIndexedOnce(2);
  EXPECT_EQ(Entries(CardIndex::FName, "JOHN"), (std::vector<std::int32_t>{1}));
}

TEST_F(CardEdit, EditChangesBothSidesInOneChange) {
  MakeCards({{"JOHN", "SMITH", "5551234567", "1", "OLD BACK"}});
  Press({keys::kCtrlE});
  Then([this] {
    EXPECT_EQ(Text(Centred("Edit Mode"), 6, 9), "Edit Mode");
    EXPECT_EQ(Text(7, 23, 12), "   F1=Help  ");
  });
  // Moves behind "JOHN", so that the typed letters are appended.
  Press({keys::kEnd});
  Type("NY");  // still in the first-name field when PgDn comes
  Press({keys::kPgDn});
  // The header already shows the new name although nothing is saved yet: turning the card has to
  // take in the field still being typed before the back is drawn.
  Then([this] { EXPECT_EQ(Text(10, 8, 12), "JOHNNY SMITH"); });
  Press({keys::kEnd});
  Type(" and new");
  Press({keys::kDown});
  Type("second line");
  Press({keys::kPgUp});
  Then([this] { EXPECT_EQ(Text(23, 9, 6), "JOHNNY"); });
  // Back on the front the cursor is in the first name again, so a single Tab reaches the last
  // name.
  Press({keys::kTab, keys::kEnd});
  Type("JONES");
  Press({keys::kF10});
  Then([this] {
    EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
    EXPECT_EQ(Text(23, 10, 10), "SMITHJONES");
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  ForgetPool();
  // One F10 stores what was typed on both sides. The back lines keep their lower case, unlike the
  // names, and the untouched phone and tag stay as they were.
  EXPECT_EQ(FieldsOf(StoredCard(1)), (Fields{{CardField::FirstName, "JOHNNY"},
                                             {CardField::LastName, "SMITHJONES"},
                                             {CardField::Phone, "5551234567"},
                                             {CardField::Tag, "1"},
                                             {CardField::BackLine1, "OLD BACK and new"},
                                             {CardField::BackLine2, "second line"}}));
  EXPECT_EQ(Entries(CardIndex::FName, "JOHNNY"), (std::vector<std::int32_t>{1}));
  // The key changed, so the old entry must go when the new one is added; otherwise a search for
  // JOHN would still find this card.
  EXPECT_TRUE(Entries(CardIndex::FName, "JOHN").empty());
  EXPECT_EQ(Entries(CardIndex::Tag, "1"), (std::vector<std::int32_t>{1}));
  ExpectIndexedOnce(1);
}

// A phone with its country code fills the field's fourteen places, more than
// the mask's ten; a back line may hold two characters more than its mask.
// Both show as stored, and an edit that passes them by keeps them whole.
TEST_F(CardEdit, AFieldLongerThanItsMaskShowsAsStoredAndAnEditKeepsIt) {
  // 59 characters, with a different one at the end, so that a cut of even one place would show.
  const std::string back = std::string(58, 'b') + "!";
  MakeCards({{"ANN", "BERG", "+4917112345678", "0", back}});
  Then([this] { EXPECT_EQ(Text(56, 9, 14), "+4917112345678"); });
  Press({keys::kPgDn});
  Then([this] { EXPECT_EQ(Text(57, 8, 14), "+4917112345678"); });  // ending at the card's edge
  // Three Tabs reach the phone and the fourth leaves it unchanged, which is where a value longer
  // than the mask could be cut.
  Press({keys::kPgUp, keys::kCtrlE, keys::kTab, keys::kTab, keys::kTab, keys::kTab});  // through Phone
  Type("x");                                                                           // the code
  // Down and Up pass through the long back line in the same way before F10 saves.
  Press({keys::kPgDn, keys::kDown, keys::kUp, keys::kF10, keys::kPgUp});
  Then([this] { EXPECT_EQ(Text(56, 9, 14), "+4917112345678"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  // The code "X" proves that the card really was written, so the long phone and back line survived
  // a save and not just an edit without effect.
  EXPECT_EQ(FieldsOf(StoredCard(1)), (Fields{{CardField::FirstName, "ANN"},
                                             {CardField::LastName, "BERG"},
                                             {CardField::Phone, "+4917112345678"},
                                             {CardField::Code, "X"},
                                             {CardField::Tag, "0"},
                                             {CardField::BackLine1, back}}));
}

// A "+" typed first in the phone field takes an international number whole,
// without the US mask; the next field gets none of it. The browse screen,
// the back header and a later edit show it as stored.
TEST_F(CardEdit, AnInternationalPhoneIsTypedAndEditedAsStored) {
  Press({keys::kEnter});
  Type("hans");
  Press({keys::kTab});
  Type("muller");
  Press({keys::kTab, keys::kTab});
  // The blanks are typed but not kept: what remains is 13 characters, leaving one dot in the field
  // of 14.
  Type("+49 171 1234567");
  Then([this] { EXPECT_EQ(Text(56, 9, 14), "+491711234567·"); });
  Press({keys::kF10});
  Type("ann");
  Press({keys::kTab, keys::kTab, keys::kTab});
  Type("2175550100");  // fills the mask and moves on to Code, as ever
  // Goes into Code without a Tab, because the tenth digit of the phone before it already moved the
  // cursor on.
  Type("x");
  Press({keys::kF10, keys::kEsc, keys::kUp});
  Then([this] {
    EXPECT_EQ(Text(23, 9, 4), "HANS");
    EXPECT_EQ(Text(56, 9, 14), "+491711234567·");
  });
  Press({keys::kCtrlE, keys::kTab, keys::kTab, keys::kTab});
  Then([this] { EXPECT_EQ(Text(56, 9, 14), "+491711234567·"); });
  // Inside the form Alt+D empties the field, whereas in Browse Mode it opens the Delete menu.
  // Without it the new number would be mixed with the old one.
  Press({keys::Alt('D')});
  Type("+44 20 7946 0000");
  Press({keys::kF10});
  Then([this] { EXPECT_EQ(Text(56, 9, 14), "+442079460000·"); });
  Press({keys::kPgDn});
  Then([this] { EXPECT_EQ(Text(58, 8, 13), "+442079460000"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  ForgetPool();
  EXPECT_EQ(FieldsOf(StoredCard(1)), (Fields{{CardField::FirstName, "HANS"},
                                             {CardField::LastName, "MULLER"},
                                             {CardField::Phone, "+442079460000"},
                                             {CardField::Tag, "0"}}));
  EXPECT_EQ(FieldsOf(StoredCard(2)), (Fields{{CardField::FirstName, "ANN"},
                                             {CardField::Phone, "2175550100"},
                                             {CardField::Code, "X"},
                                             {CardField::Tag, "0"}}));
  // The index key is the phone as stored, with its plus sign and without blanks.
  EXPECT_EQ(Entries(CardIndex::Phone, "+442079460000"), (std::vector<std::int32_t>{1}));
  ExpectIndexedOnce(1);
}

// The X has already left its field through Tab when Esc comes, while the Y is still being typed;
// neither may reach the screen afterwards or the stored card.
TEST_F(CardEdit, EscInEditWritesNothing) {
  MakeCards({{"JOHN", "SMITH"}});
  Press({keys::kCtrlE});
  Type("X");
  Press({keys::kTab});
  Type("Y");
  Press({keys::kEsc});
  Then([this] { EXPECT_EQ(Text(23, 9, 5), "JOHN·"); });  // read again from the file
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(FieldsOf(StoredCard(1)),
            (Fields{{CardField::FirstName, "JOHN"}, {CardField::LastName, "SMITH"}, {CardField::Tag, "0"}}));
}

TEST_F(CardEdit, DeleteTheCardShownAfterYes) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}, {"CAROL", "CLARK"}});
  Press({keys::kDown, keys::kCtrlD});
  Then([this] {
    // The highlight, 0x57 against 0x5F, is on No.
    ExpectPlaces({{Centred("Delete Mode"), 6, "Delete Mode", 0x4F},
                  {25, 20, "╔", 0x5F},
                  {26, 21, "DELETE THIS CARD ? ", 0x5F},
                  {45, 21, "(Y)es", 0x5F},
                  {51, 21, "(N)o", 0x57}},
                 "question");
  });
  Press({'n'});
  Then([this] {
    EXPECT_EQ(Text(23, 10, 5), "BAKER");
    EXPECT_EQ(Current(), 2);
  });
  // The small n and the capital Y between them show that the answer may be typed in either case.
  Press({keys::kCtrlD, 'Y'});
  Then([this] {
    EXPECT_EQ(Text(23, 10, 5), "CLARK");  // the card after it
    ExpectNotIndexed(2);
    ExpectIndexedOnce(1);
    ExpectIndexedOnce(3);
  });
  // Goes straight from CLARK to ADAMS, so the deleted card no longer has a place in the list.
  Press({keys::kUp});
  Then([this] { EXPECT_EQ(Text(23, 10, 5), "ADAMS"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(CardEdit, NothingActsOnRecordZeroAfterTheLastCardOfTheListWentAway) {
  MakeCards({{"ANN", "ADAMS", "", "1"}, {"BOB", "BAKER"}});
  // Up from the first card wraps round to BAKER, the last one, so no card follows it when it is
  // deleted.
  Press({keys::kUp, keys::kCtrlD, 'y'});  // the last card of the list
  Then([this] {
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(Text(23, 9, 5), "·····");  // an empty card is shown
    // The remaining card is tagged, so a mark here would mean that its data had been used for the
    // empty card.
    EXPECT_EQ(Text(11, 20, 10), std::string(10, ' '));
    platform::ClearBeepLog();
  });
  // Tagging, editing and deleting all need a current card. With record 0 each may only beep and
  // must stay in Browse Mode.
  for (int key : {keys::kCtrlT, keys::kCtrlE, keys::kCtrlD}) {
    Press({key});
    Then([this] {
      EXPECT_EQ(platform::BeepLog(), kErrorBeep);
      EXPECT_EQ(Text(35, 6, 11), "Browse Mode");
      // Cleared in every round, so that the next key is compared with its own beep alone.
      platform::ClearBeepLog();
    });
  }
  // From record 0, Down starts again at the first card of the list.
  Press({keys::kDown});
  Then([this] { EXPECT_EQ(Text(23, 10, 5), "ADAMS"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  ExpectIndexedOnce(1);
  ExpectNotIndexed(2);
  // The refused Ctrl+T must not have added an entry for record 0 or changed the tag of record 1.
  EXPECT_EQ(Entries(CardIndex::Tag, "1"), (std::vector<std::int32_t>{1}));
}

TEST_F(CardEdit, DeleteByNameFoundAndNotFound) {
  // Chosen so that one name alone is not enough: "jo" with "smith" fits JOHN SMITHERS, but neither
  // JANE SMITH nor JACK JONES.
  MakeCards({{"JANE", "SMITH"}, {"JOHN", "SMITHERS"}, {"JACK", "JONES"}});
  // Menu Delete / Delete card; the names begin the first and last names.
  Press({keys::Alt('D'), keys::kEnter});
  Then([this] {
    EXPECT_EQ(Text(Centred("Enter the Name to Delete: "), 6, 26), "Enter the Name to Delete: ");
    EXPECT_EQ(Text(23, 9, 5), "·····");
  });
  // The first name is asked for first and the last name second, each ended by Enter. No first name
  // here begins with X, so the search fails although SMITH exists.
  Type("x");
  Press({keys::kEnter});
  Type("smith");
  Press({keys::kEnter});
  Then([this] {
    ExpectSeen(
        {{Centred("Sorry, X SMITH not found"), 12, "Sorry, X SMITH not found", 0x4F}, {5, 10, "╔", 0x4F}},
        "not found");
  });
  Press({keys::Alt('D'), keys::kEnter});
  Type("jo");
  Press({keys::kEnter});
  Type("smith");
  Press({keys::kEnter});
  Then([this] {
    EXPECT_EQ(Text(23, 9, 4), "JOHN");
    EXPECT_EQ(Text(Centred("Delete Mode"), 6, 11), "Delete Mode");
  });
  Press({'y'});
  Then([this] {
    ExpectNotIndexed(2);
    EXPECT_EQ(Current(), 3);  // the first card of the browse list
    // JONES comes before SMITH by last name, so record 3 heads the list although it was made last.
    EXPECT_EQ(Text(23, 10, 5), "JONES");
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(CardEdit, DeleteByNameWithBothNamesEmptyOffersTheFirstInFirstNameOrder) {
  // The two orders disagree here: ZED ADAMS is first by last name, AMY ZANE by first name. Seeing
  // AMY therefore proves which index the search used.
  MakeCards({{"ZED", "ADAMS"}, {"AMY", "ZANE"}});
  // The first Enter picks the menu entry, the other two leave both names empty.
  Press({keys::Alt('D'), keys::kEnter, keys::kEnter, keys::kEnter});
  Then([this] { EXPECT_EQ(Text(23, 9, 3), "AMY"); });
  Press({keys::kEsc});  // Esc at the question means No
  // After a No the browse list's own card is back, not the one the search had found.
  Then([this] { EXPECT_EQ(Text(23, 9, 3), "ZED"); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  ExpectIndexedOnce(2);
}

TEST_F(CardEdit, EditByNameEditsTheFirstMatch) {
  MakeCards({{"ANN", "ADAMS"}, {"BOB", "BAKER"}});
  Press({keys::Alt('E'), keys::kEnter});
  Then([this] { EXPECT_EQ(Text(Centred("Enter the Name to Edit: "), 6, 24), "Enter the Name to Edit: "); });
  Type("bob");
  // The second Enter leaves the last name empty, and an empty name fits every card, so BOB alone
  // finds BAKER.
  Press({keys::kEnter, keys::kEnter});
  Then([this] {
    EXPECT_EQ(Text(Centred("Edit Mode"), 6, 9), "Edit Mode");
    EXPECT_EQ(Text(23, 10, 5), "BAKER");
  });
  Press({keys::kEnd});
  Type("BY");
  Press({keys::kF10});
  Then([this] {
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Text(23, 9, 5), "BOBBY");
  });
  Press({keys::Alt('E'), keys::kEnter});
  Type("nobody");
  Press({keys::kEnter, keys::kEnter});
  Then([this] {
    // There are two blanks before "not": the one between the names stays even when the last name
    // is empty.
    ExpectSeen({{Centred("Sorry, NOBODY  not found"), 12, "Sorry, NOBODY  not found", 0x4F}}, "not found");
    // A search that finds nothing leaves the current card as it was.
    EXPECT_EQ(Current(), 2);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
  ForgetPool();
  EXPECT_EQ(Entries(CardIndex::FName, "BOBBY"), (std::vector<std::int32_t>{2}));
}

// A name made shorter in the form leaves no stale index entry behind, also
// after the card is read back and deleted.
TEST_F(CardEdit, ShorterNameThenDeleteLeavesNoEntries) {
  MakeCards({{"JOHNNY", "SMITH"}, {"ANN", "ZED"}});
  // Two Backspaces at the end turn JOHNNY into JOHN, which is the start of the old key.
  Press({keys::kCtrlE, keys::kEnd, keys::kBackspace, keys::kBackspace, keys::kF10});
  Then([this] {
    EXPECT_EQ(Entries(CardIndex::FName, "JOHN"), (std::vector<std::int32_t>{1}));
    // Finding JOHN is not enough: the count over the whole index shows that the entry for JOHNNY
    // is gone too.
    EXPECT_EQ(CountEntries(CardIndex::FName, 1), 1);
  });
  // Deleting has to remove the entries by the card's present values, so the shortened name must
  // lead to exactly the key that is stored.
  Press({keys::kCtrlD, 'y'});
  Then([this] {
    ExpectNotIndexed(1);
    ExpectIndexedOnce(2);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

}  // namespace
}  // namespace browsertest
