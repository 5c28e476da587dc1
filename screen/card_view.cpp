#include "screen/card_view.h"

#include <algorithm>
#include <array>

#include "cardfile/card_format.h"
#include "cardfile/card_store.h"
#include "console/form.h"
#include "console/screen_write.h"
#include "console/window_stack.h"
#include "screen/browser_state.h"
#include "screen/card_forms.h"
#include "screen/colours.h"

namespace screen {
namespace {

using cardfile::CardField;

struct Label {
  int col;
  int row;
  std::string_view text;
};

constexpr std::array<Label, 13> kFrontLabels = {{
    {11, 9, "First Name:"},
    {50, 9, "Phone:"},
    {50, 10, "Code :"},
    {11, 10, "Last Name :"},
    {11, 11, "Company   :"},
    {11, 13, "Address   :"},
    {11, 14, "Address   :"},
    {11, 15, "City      :"},
    {44, 15, "State:"},
    {56, 15, "Zip:"},
    {11, 17, "Keywords :"},
    {11, 18, "         :"},
    {11, 19, "         :"},
}};

constexpr int kHeaderRow = 8;
constexpr int kHeaderCol1 = 10;
constexpr int kHeaderCol2 = 70;
constexpr int kHeaderPhoneCol = 58;
constexpr int kTagRow = 20;
constexpr int kTagCol1 = 11;
constexpr int kTagCol2 = 21;

void OpenCardWindow() {
  console::OpenWindow(kCardX1, kCardY1, kCardX2, kCardY2, console::Border::kDoubleShadow, Colours().card);
}

void InsertAt(std::string& text, std::size_t position, char mark) {
  text.insert(std::min(position, text.size()), 1, mark);
}

}  // namespace

void DrawFront() {
  console::ActivateTable(kFrontTable);
  Browser().CurrentSide = kFrontSide;
  OpenCardWindow();
  console::SetDefaultColours(Colours().label);
  for (const Label& label : kFrontLabels) console::WriteText(label.col, label.row, label.text);
  InstallFormKeyHandler();
}

void DrawBack() {
  console::ActivateTable(kBackTable);
  Browser().CurrentSide = kBackSide;
  OpenCardWindow();
  DrawBackHeader();
  console::SetDefaultColours(Colours().label);
  InstallFormKeyHandler();
}

void DrawCurrentSide() {
  if (Browser().CurrentSide == kBackSide) {
    DrawBack();
  } else {
    DrawFront();
  }
}

void CloseCardWindow() { console::CloseWindow(); }

void TurnCard() {
  CloseCardWindow();
  if (Browser().CurrentSide == kBackSide) {
    DrawFront();
  } else {
    DrawBack();
  }
}

void ShowEmptyFront() {
  CloseCardWindow();
  DrawFront();
  cardfile::Store().card.Clear();
  ShowCardFields();
}

std::string HeaderPhone(std::string_view phone) {
  std::string text(phone.substr(0, 20));
  if (cardfile::IsInternationalPhone(text)) return text;
  InsertAt(text, 0, '(');
  InsertAt(text, 4, ')');
  InsertAt(text, 8, '-');
  return text;
}

void DrawBackHeader() {
  const ColourSet& c = Colours();
  const cardfile::Card& card = cardfile::Store().card;
  console::ClearRow(kHeaderRow, kHeaderCol1, kHeaderCol2, c.card);
  // Anything above a single blank counts as a phone number. Ten digits end
  // at column 70; a longer number (the field holds 14 characters) moves left
  // so that it too ends there, inside the card.
  const std::string phone = card.Get(CardField::Phone);
  if (phone > std::string(" ")) {
    const std::string shown = HeaderPhone(phone);
    const int col =
        std::max(kHeaderCol1, std::min(kHeaderPhoneCol, kHeaderCol2 + 1 - static_cast<int>(shown.size())));
    console::WriteText(col, kHeaderRow, shown.substr(0, static_cast<std::size_t>(kHeaderCol2 + 1 - col)),
                       c.label);
  }
  console::WriteText(kHeaderCol1, kHeaderRow,
                     card.Get(CardField::FirstName) + " " + card.Get(CardField::LastName), c.label);
}

void ShowTagMark() {
  const ColourSet& c = Colours();
  console::ClearRow(kTagRow, kTagCol1, kTagCol2, c.card);
  if (cardfile::Store().card.Get(CardField::Tag) == "1")
    console::WriteText(kTagCol1, kTagRow, kTaggedMark, c.label);
}

void ShowCardFields() { console::ShowFields(); }

void ShowCurrentCard() {
  if (Browser().CurrentSide == kBackSide) {
    DrawBackHeader();
  } else {
    ShowTagMark();
  }
  ShowCardFields();
}

void LoadShownCard() {
  cardfile::CardStore& store = cardfile::Store();
  if (store.CurrentRecNo == 0) {
    store.card.Clear();
    store.card_buffer.fill(0);
    return;
  }
  cardfile::ReadCard(store.CurrentRecNo);
}

}  // namespace screen
