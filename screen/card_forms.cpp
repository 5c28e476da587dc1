#include "screen/card_forms.h"

#include <array>
#include <string>

#include "cardfile/card_format.h"
#include "cardfile/card_store.h"
#include "console/form.h"
#include "console/screen_write.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/help_screens.h"
#include "screen/note_pad.h"

namespace screen {
namespace {

namespace keys = platform::keys;
using cardfile::CardField;

struct FrontField {
  int id;
  CardField variable;
  int col;
  int row;
  std::string mask;
  console::FieldNeighbours neighbours;
};

std::string Repeat(char mask_char, int count) {
  return std::string(static_cast<std::size_t>(count), mask_char);
}

const std::array<FrontField, 13>& FrontFields() {
  static const std::array<FrontField, 13> fields = {{
      {1, CardField::FirstName, 23, 9, Repeat('!', 25), {11, 2, 11, 2}},
      {2, CardField::LastName, 23, 10, Repeat('!', 25), {1, 3, 1, 3}},
      {3, CardField::Company, 23, 11, Repeat('!', 35), {2, 12, 8, 12}},
      {4, CardField::Address1, 23, 13, Repeat('!', 35), {13, 5, 3, 5}},
      {5, CardField::Address2, 23, 14, Repeat('!', 35), {4, 6, 4, 6}},
      {6, CardField::City, 23, 15, Repeat('!', 20), {5, 7, 5, 7}},
      {7, CardField::State, 50, 15, "!!", {6, 8, 6, 8}},
      {8, CardField::Zip, 60, 15, "#####-####", {7, 9, 7, 9}},
      {9, CardField::Note1, 23, 17, Repeat('!', 47), {8, 10, 8, 10}},
      {10, CardField::Note2, 23, 18, Repeat('!', 47), {9, 11, 9, 11}},
      {11, CardField::Note3, 23, 19, Repeat('!', 47), {10, 1, 10, 1}},
      {12, CardField::Phone, 56, 9, "(###) ###-####", {3, 13, 3, 13}},
      {13, CardField::Code, 56, 10, "!", {12, 4, 12, 4}},
  }};
  return fields;
}

constexpr int kPhoneId = 12;
constexpr int kBackLines = 11;
constexpr int kBackLineWidth = 57;
constexpr int kNotePadFields = 24;
constexpr int kNotePadWidth = 30;

console::FieldBinding BindCardField(CardField field) {
  return {[field] { return cardfile::Store().card.Get(field); },
          [field](const std::string& text) { cardfile::Store().card.Set(field, text); }};
}

// Neighbours of field i in a ring of n fields: previous and next.
int RingPrevious(int i, int n) { return i == 1 ? n : i - 1; }
int RingNext(int i, int n) { return i == n ? 1 : i + 1; }

void ApplySettings(int table) {
  console::ActivateTable(table);
  const ColourSet& c = Colours();
  console::TableSettings& settings = console::ActiveTableSettings();
  settings.empty_allowed = true;
  settings.auto_advance = true;
  settings.insert_at_start = true;
  settings.beep = true;
  settings.AddEndKeys({keys::kF10});
  settings.active_attr = c.field_active;
  settings.inactive_attr = c.field_inactive;
  settings.message_attr = c.field_message;
  settings.question_attr = c.notice;
}

console::HookAction FormKeyHandler(int key) {
  BrowserState& state = Browser();
  switch (key) {
    case keys::kF1:
      ShowInputHelp();
      return console::HookAction::kConsumed;
    case keys::kF5:
      OpenNotePad();
      return console::HookAction::kConsumed;
    case keys::kPgUp:
      if (state.CurrentSide != kBackSide) return console::HookAction::kPass;
      state.CurrentSide = kFrontSide;
      return console::HookAction::kEndForm;
    case keys::kPgDn:
      if (state.CurrentSide != kFrontSide) return console::HookAction::kPass;
      state.CurrentSide = kBackSide;
      return console::HookAction::kEndForm;
    default:
      return console::HookAction::kPass;
  }
}

void RunSideForm() {
  const console::FormResult result = console::RunForm(1);
  // A side switch ends the form without copying the field under the cursor;
  // keep what was typed there, as the user sees it.
  if (result.key == keys::kPgUp || result.key == keys::kPgDn)
    console::SetFieldText(result.field, result.text);
  Browser().LastKey = result.key;
}

}  // namespace

void DefineForms() {
  console::CreateTables(3);

  ApplySettings(kFrontTable);
  console::CreateFields(static_cast<int>(FrontFields().size()));
  for (const FrontField& f : FrontFields()) {
    console::AddField(f.id, f.neighbours, f.col, f.row, BindCardField(f.variable), f.mask);
  }
  console::AllowInternationalNumber(kPhoneId);

  ApplySettings(kNotePadTable);
  console::CreateFields(kNotePadFields);
  for (int i = 1; i <= kNotePadFields; ++i) {
    const int col = i <= 12 ? 10 : 42;
    const int row = i <= 12 ? 8 + i : i - 4;
    const int previous = RingPrevious(i, kNotePadFields);
    const int next = RingNext(i, kNotePadFields);
    console::AddField(i, {previous, next, previous, next}, col, row, console::BindString(NotePadLine(i)),
                      Repeat('!', kNotePadWidth));
  }

  ApplySettings(kBackTable);
  console::CreateFields(kBackLines);
  for (int i = 1; i <= kBackLines; ++i) {
    const int previous = RingPrevious(i, kBackLines);
    const int next = RingNext(i, kBackLines);
    console::AddField(i, {previous, next, previous, next}, 12, 9 + i, BindCardField(cardfile::BackLines(i)),
                      Repeat('*', kBackLineWidth));
  }

  console::ActivateTable(kFrontTable);
}

void DisposeForms() { console::DisposeFields(); }

void InstallFormKeyHandler() { console::ActiveTableSettings().key_hook = FormKeyHandler; }

void EditFront() {
  CloseCardWindow();
  DrawFront();
  ShowCardFields();
  RunSideForm();
}

void EditBack() {
  CloseCardWindow();
  DrawBack();
  ShowCardFields();
  RunSideForm();
}

void ActivateSideTable() {
  console::ActivateTable(Browser().CurrentSide == kBackSide ? kBackTable : kFrontTable);
}

}  // namespace screen
