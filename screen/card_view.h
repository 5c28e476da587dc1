// The card window and what it shows: the front side with its labels, the
// back side with its name and phone header, the tag mark, and the fields of
// the side shown (the input fields of form table 1 or 3, card_forms.h).
#pragma once

#include <string>
#include <string_view>

namespace screen {

// The card window, (9,7)-(71,21).
inline constexpr int kCardX1 = 9, kCardY1 = 7, kCardX2 = 71, kCardY2 = 21;
inline constexpr std::string_view kTaggedMark = "* Tagged *";

// Table 1 current, the card window opened, the labels written, the form key
// handler installed; CurrentSide := front.
void DrawFront();
// Table 3 current, the card window opened, the header drawn, the form key
// handler installed; CurrentSide := back.
void DrawBack();
// Draws the side CurrentSide names.
void DrawCurrentSide();
// Closes the card window (the top window).
void CloseCardWindow();
// Closes the card window and draws the other side.
void TurnCard();

// The card window turned to an empty front (`Card` cleared, its fields
// shown), for typing what to look for.
void ShowEmptyFront();

// Row 8 of the back side: the name at column 10 and the phone at column 58.
void DrawBackHeader();
// Row 20 of the front side: "* Tagged *" when the card is tagged.
void ShowTagMark();

// Card CurrentRecNo into `Card`; an empty card when there is none (an empty
// file, or the last card of the list deleted), so the screen never shows a
// card that the commands would not act on.
void LoadShownCard();

// The fields of the side shown, from `Card`, in the inactive field colours.
void ShowCardFields();
// What each pass of a card loop shows: the tag mark on the front or the
// header on the back, then the fields.
void ShowCurrentCard();

// The phone as the back-side header writes it: "(" before the 1st
// character, ")" before the then 5th and "-" before the then 9th; a mark
// whose place lies past the end goes at the end. A phone that begins with
// "+" is written as stored.
std::string HeaderPhone(std::string_view phone);

}  // namespace screen
