// The text of every printed form, and of the text the screen destination
// writes, from the card in memory. Nothing here draws or writes: each
// function returns the bytes, lines ended by CR LF, so a form can be written
// to the printer or a file, or shown, exactly as it is made here.
//
// The card is taken as the job has prepared it: Zip punctuated (FormatZip)
// wherever a form prints it, Phone punctuated (FormatPhone) for the forms
// that print the phone number (index cards and the books).
//
// The only control characters in the text are 12 (form feed), 15
// (condensed print on) and 18 (condensed print off); the last stands at the
// start of the line after the condensed text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cardfile/card.h"
#include "print/print_state.h"

namespace print {

inline constexpr char kFormFeed = 12;
inline constexpr char kCondensedOn = 15;
inline constexpr char kCondensedOff = 18;
// Ends a text cut to fit its field.
inline constexpr char kCutMark = 26;

// ---- Text helpers ----------------------------------------------------------

// The text and CR LF.
std::string Line(std::string_view text = {});
std::string EmptyLines(int count);
// Blanks ahead of the text to make it `width` wide; a longer text in full.
std::string RightAligned(std::string_view text, std::size_t width);
// Exactly `width` wide: blanks after a shorter text; a text of `width` or
// more characters becomes its first width - 1 and the cut mark.
std::string FixedWidth(std::string_view text, std::size_t width);
// Exactly `width` wide: `fill` after a shorter text, a longer one cut.
std::string Filled(std::string_view text, std::size_t width, char fill);
std::string WithoutTrailingBlanks(std::string_view text);

// ---- The address block -----------------------------------------------------

// LastName and FirstName both empty / both present.
bool NamesEmpty(const cardfile::Card& card);
bool NamesPresent(const cardfile::Card& card);

// FirstName + " " + LastName; Company (when included and present);
// Address1; Address2 (when present); City + " " + State + "  " + Zip. Each
// line behind `indent`.
std::string AddressBlock(const cardfile::Card& card, bool include_company, std::string_view indent);
// One empty line for a Company left out (not included, or absent), one for
// an absent Address2: every block with its filler has the same height.
std::string FillerLines(const cardfile::Card& card, bool include_company);

// A return line centred on column 20: right-aligned in (length div 2) + 20.
std::string ReturnLine(std::string_view line);

// ---- Labels ----------------------------------------------------------------

// One label as printed: 6 lines (kind 1), 9 (kind 2) or 18 (shipping, kind 3).
std::string LabelText(PrintKind kind, const cardfile::Card& card, bool include_company,
                      const ReturnLines& return_address);
// Kinds 1 and 2 on the screen: the address lines and one empty line.
std::string LabelScreenText(const cardfile::Card& card, bool include_company);
// A shipping label on the screen.
std::string ShippingScreenText(const cardfile::Card& card, bool include_company,
                               const ReturnLines& return_address);

// ---- Envelopes, post cards, index cards ------------------------------------

// One envelope (kinds 4 to 6) or post card (kind 9, front or back) as
// printed.
std::string FormBodyText(PrintKind kind, int side, const cardfile::Card& card, bool include_company,
                         bool return_wanted, const ReturnLines& return_address);
// The recipient block of an envelope picture: without indent, no filler.
std::string RecipientText(const cardfile::Card& card, bool include_company);

// The first-name field of the index card: FirstName exactly 20 wide.
std::string IndexCardFirstName(const cardfile::Card& card);
// An index card as printed: 18 lines each side.
std::string IndexCardFrontText(const cardfile::Card& card);
std::string IndexCardBackText(const cardfile::Card& card);

// The pictures of a card's front and back.
std::string CardFrontPreviewText(const cardfile::Card& card);
std::string CardBackPreviewText(const cardfile::Card& card);

// ---- Address book and phone book -------------------------------------------

inline constexpr int kAddressBookCardsPerPage = 6;
inline constexpr int kPhoneBookPageLines = 60;
inline constexpr int kPhoneBookHeaderLines = 5;

// "LAST, FIRST      Phone# ..." or, without names, "COMPANY          Phone# ...".
std::string BookHeading(const cardfile::Card& card);
// " " + Note1 + " " + Note2 + " " + Note3 (each without trailing blanks),
// exactly 115 wide.
std::string KeywordText(const cardfile::Card& card);

std::string AddressBookPageHeader(std::string_view title);
std::string AddressBookCardText(const cardfile::Card& card);
// The form feed that ends every page.
std::string AddressBookPageEnd();
// One card of the report on the screen.
std::string AddressBookScreenCardText(const cardfile::Card& card);

// The header lines after the page's condensed-print character: the line
// that holds it, the product name, an empty line, the title, an empty line.
std::string PhoneBookPageHeader(std::string_view title);
// One card: 132 characters and CR LF.
std::string PhoneBookLine(const cardfile::Card& card);
// The screen's header and a card line of 135 characters.
std::string PhoneBookScreenHeader(std::string_view title);
std::string PhoneBookScreenLine(const cardfile::Card& card);

}  // namespace print
