#include "print/form_text.h"

#include "cardfile/card_format.h"

namespace print {
namespace {

using cardfile::Card;
using cardfile::CardField;
using cardfile::IsPresent;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBookIndent = "         ";               // 9 blanks
constexpr std::string_view kPreviewIndent = "          ";           // 10 blanks
constexpr std::string_view kKeywordIndent = "                   ";  // 19 blanks
constexpr std::size_t kKeywordWidth = 115;
constexpr std::size_t kIndexFirstNameWidth = 20;
constexpr std::size_t kReturnCentre = 20;

// The indents of the envelope and post card recipient blocks.
constexpr std::string_view kBusinessIndent = "                                       ";  // 39
constexpr std::string_view kFormIndent = "                        ";                     // 24
constexpr std::string_view kShippingIndent = "   ";

std::string Field(const Card& card, CardField field) { return card.Get(field); }

std::string ReturnBlock(const ReturnLines& lines) {
  std::string out;
  for (const std::string& line : lines) out += Line(line);
  return out;
}

std::string BackLines(const Card& card) {
  std::string out;
  for (int i = 1; i <= cardfile::kBackLineCount; ++i) out += Line(Field(card, cardfile::BackLines(i)));
  return out;
}

// The name, company, address and city lines of the books and the pictures,
// behind `indent`.
std::string BookAddressLines(const Card& card, std::string_view indent) {
  const std::string in(indent);
  std::string out;
  if (NamesPresent(card)) {
    out += Line(in + Field(card, CardField::FirstName) + " " + Field(card, CardField::LastName));
  }
  if (IsPresent(card, CardField::Company)) out += Line(in + Field(card, CardField::Company));
  out += Line(in + Field(card, CardField::Address1) + " " + Field(card, CardField::Address2));
  out += Line(in + Field(card, CardField::City) + ", " + Field(card, CardField::State) + "  " +
              Field(card, CardField::Zip));
  return out;
}

std::string TrimmedNote(const Card& card, CardField field) {
  return WithoutTrailingBlanks(Field(card, field));
}

// LastName + ", " + FirstName, or Company when both names are empty.
std::string BookName(const Card& card) {
  if (NamesEmpty(card)) return Field(card, CardField::Company);
  return Field(card, CardField::LastName) + ", " + Field(card, CardField::FirstName);
}

// Address1 and Address2, City, State and Zip as the phone book lists them.
std::string PhoneBookAddress(const Card& card) {
  const std::string address =
      WithoutTrailingBlanks(Field(card, CardField::Address1) + " " + Field(card, CardField::Address2));
  const std::string city = WithoutTrailingBlanks(Field(card, CardField::City));
  return "  " + address + " " + city + ", " + Field(card, CardField::State) + " " +
         Field(card, CardField::Zip);
}

// The product name behind `blanks` blanks, an empty line, the title
// centred on column `centre` (right-aligned in (length div 2) + centre; an
// empty title gives a line of `centre` blanks), an empty line.
std::string BookHeader(std::size_t blanks, std::string_view title, std::size_t centre) {
  std::string out = Line(std::string(blanks, ' ') + "Cardello");
  out += Line();
  out += Line(RightAligned(title, title.size() / 2 + centre));
  out += Line();
  return out;
}

}  // namespace

// ---- Text helpers ----------------------------------------------------------

std::string Line(std::string_view text) {
  std::string out(text);
  out += kCrLf;
  return out;
}

std::string EmptyLines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kCrLf;
  return out;
}

std::string RightAligned(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string FixedWidth(std::string_view text, std::size_t width) {
  if (text.size() < width) return std::string(text) + std::string(width - text.size(), ' ');
  std::string out(text.substr(0, width - 1));
  out += kCutMark;
  return out;
}

std::string Filled(std::string_view text, std::size_t width, char fill) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(text) + std::string(width - text.size(), fill);
}

std::string WithoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// ---- The address block -----------------------------------------------------

bool NamesEmpty(const Card& card) {
  return card.Length(CardField::LastName) == 0 && card.Length(CardField::FirstName) == 0;
}

bool NamesPresent(const Card& card) {
  return IsPresent(card, CardField::LastName) && IsPresent(card, CardField::FirstName);
}

std::string AddressBlock(const Card& card, bool include_company, std::string_view indent) {
  const std::string in(indent);
  std::string out = Line(in + Field(card, CardField::FirstName) + " " + Field(card, CardField::LastName));
  if (include_company && IsPresent(card, CardField::Company))
    out += Line(in + Field(card, CardField::Company));
  out += Line(in + Field(card, CardField::Address1));
  if (IsPresent(card, CardField::Address2)) out += Line(in + Field(card, CardField::Address2));
  out += Line(in + Field(card, CardField::City) + " " + Field(card, CardField::State) + "  " +
              Field(card, CardField::Zip));
  return out;
}

std::string FillerLines(const Card& card, bool include_company) {
  std::string out;
  if (!include_company || !IsPresent(card, CardField::Company)) out += kCrLf;
  if (!IsPresent(card, CardField::Address2)) out += kCrLf;
  return out;
}

std::string ReturnLine(std::string_view line) { return RightAligned(line, line.size() / 2 + kReturnCentre); }

// ---- Labels ----------------------------------------------------------------

std::string LabelText(PrintKind kind, const Card& card, bool include_company,
                      const ReturnLines& return_address) {
  if (kind == PrintKind::kShippingLabels) {
    std::string out = Line("  FROM: ");
    for (const std::string& line : return_address) out += Line(ReturnLine(line));
    out += EmptyLines(3);
    out += Line("  TO: ");
    out += Line();
    out += AddressBlock(card, include_company, kShippingIndent);
    out += FillerLines(card, include_company);
    out += EmptyLines(3);
    return out;
  }
  std::string out = AddressBlock(card, include_company, "");
  out += Line();
  out += FillerLines(card, include_company);
  if (kind == PrintKind::kLabelsLarge) out += EmptyLines(3);
  return out;
}

std::string LabelScreenText(const Card& card, bool include_company) {
  return AddressBlock(card, include_company, "") + Line();
}

std::string ShippingScreenText(const Card& card, bool include_company, const ReturnLines& return_address) {
  std::string out = Line();
  out += Line("  FROM: ");
  for (const std::string& line : return_address) out += Line(ReturnLine(line));
  out += Line(std::string(41, '='));
  out += EmptyLines(2);
  out += Line("  To: ");
  out += Line();
  out += AddressBlock(card, include_company, kShippingIndent);
  out += Line();
  return out;
}

// ---- Envelopes, post cards, index cards ------------------------------------

std::string FormBodyText(PrintKind kind, int side, const Card& card, bool include_company, bool return_wanted,
                         const ReturnLines& return_address) {
  if (kind == PrintKind::kPostCards && side == kBackSide)
    return EmptyLines(9) + BackLines(card) + EmptyLines(4);
  std::string out;
  if (kind == PrintKind::kChristmasEnvelopes) {
    if (return_wanted) {
      out += kCondensedOn;
      out += ReturnBlock(return_address);
      out += kCondensedOff;
    } else {
      out += EmptyLines(9);
    }
    out += EmptyLines(11);
    out += AddressBlock(card, include_company, kFormIndent);
    out += EmptyLines(12);
  } else {
    out += return_wanted ? ReturnBlock(return_address) : EmptyLines(4);
    out += EmptyLines(6);
    if (kind == PrintKind::kBusinessEnvelopes) {
      out += EmptyLines(2);
      out += AddressBlock(card, include_company, kBusinessIndent);
      out += EmptyLines(9);
    } else {
      out += AddressBlock(card, include_company, kFormIndent);
      out += EmptyLines(kind == PrintKind::kSmallEnvelopes ? 8 : 9);
    }
  }
  out += FillerLines(card, include_company);
  return out;
}

std::string RecipientText(const Card& card, bool include_company) {
  return AddressBlock(card, include_company, "");
}

std::string IndexCardFirstName(const Card& card) {
  return FixedWidth(Field(card, CardField::FirstName), kIndexFirstNameWidth);
}

std::string IndexCardFrontText(const Card& card) {
  const std::string in(kBookIndent);
  std::string out;
  out += Line(NamesEmpty(card) ? Field(card, CardField::Company)
                               : Field(card, CardField::LastName) + ", " + IndexCardFirstName(card));
  out += Line();
  out += Line("Phone# " + Field(card, CardField::Phone));
  out += Line();
  out += kCondensedOn;
  int names_and_company = 0;
  if (NamesPresent(card)) {
    out += Line(in + Field(card, CardField::FirstName) + " " + Field(card, CardField::LastName));
    ++names_and_company;
  }
  if (IsPresent(card, CardField::Company)) {
    out += Line(in + Field(card, CardField::Company));
    ++names_and_company;
  }
  out += Line(in + Field(card, CardField::Address1) + " " + Field(card, CardField::Address2));
  out += Line(in + Field(card, CardField::City) + ", " + Field(card, CardField::State) + "  " +
              Field(card, CardField::Zip));
  out += Line();
  out += Line(in + kCondensedOn + "Keywords: " + TrimmedNote(card, CardField::Note1));
  out += Line(std::string(kKeywordIndent) + TrimmedNote(card, CardField::Note2));
  out += Line(std::string(kKeywordIndent) + TrimmedNote(card, CardField::Note3));
  out += EmptyLines(6);
  // The lines left out are made up, so every card is 18 lines.
  out += EmptyLines(2 - names_and_company);
  out += kCondensedOff;
  return out;
}

std::string IndexCardBackText(const Card& card) {
  std::string out(1, kCondensedOn);
  out += EmptyLines(2);
  out += BackLines(card);
  out += EmptyLines(5);
  out += kCondensedOff;
  return out;
}

std::string CardFrontPreviewText(const Card& card) {
  std::string out = Line(BookHeading(card));
  out += Line();
  out += BookAddressLines(card, kPreviewIndent);
  out += Line();
  if (IsPresent(card, CardField::Note1)) out += Line(" Notes: " + Field(card, CardField::Note1));
  if (IsPresent(card, CardField::Note2)) out += Line("      : " + Field(card, CardField::Note2));
  if (IsPresent(card, CardField::Note3)) out += Line("      : " + Field(card, CardField::Note3));
  return out;
}

std::string CardBackPreviewText(const Card& card) { return BackLines(card); }

// ---- Address book and phone book -------------------------------------------

std::string BookHeading(const Card& card) {
  if (NamesEmpty(card))
    return Field(card, CardField::Company) + "          Phone# " + Field(card, CardField::Phone);
  return Field(card, CardField::LastName) + ", " + Field(card, CardField::FirstName) + "      Phone# " +
         Field(card, CardField::Phone);
}

std::string KeywordText(const Card& card) {
  return FixedWidth(" " + TrimmedNote(card, CardField::Note1) + " " + TrimmedNote(card, CardField::Note2) +
                        " " + TrimmedNote(card, CardField::Note3),
                    kKeywordWidth);
}

std::string AddressBookPageHeader(std::string_view title) { return BookHeader(32, title, 40); }

std::string AddressBookCardText(const Card& card) {
  std::string out = Line(std::string(80, '-'));
  out += Line(BookHeading(card));
  out += Line();
  out += BookAddressLines(card, kBookIndent);
  out += Line();
  out += std::string(kBookIndent) + kCondensedOn + "Keywords: " + KeywordText(card);
  out += kCrLf;
  out += kCondensedOff;
  return out;
}

std::string AddressBookPageEnd() { return std::string(1, kFormFeed) + std::string(kCrLf); }

std::string AddressBookScreenCardText(const Card& card) {
  std::string out = Line(std::string(71, '-'));
  out += Line("* " + BookHeading(card));
  out += Line();
  out += BookAddressLines(card, kPreviewIndent);
  out += Line();
  for (CardField note : {CardField::Note1, CardField::Note2, CardField::Note3}) {
    if (IsPresent(card, note)) out += Line(std::string(kPreviewIndent) + "Notes: " + Field(card, note));
  }
  return out;
}

// The 136 columns of condensed print centre the title on column 68.
std::string PhoneBookPageHeader(std::string_view title) {
  return std::string(kCrLf) + BookHeader(59, title, 68);
}

std::string PhoneBookLine(const Card& card) {
  return Line(Filled("   " + BookName(card), 30, '.') + Filled(PhoneBookAddress(card), 86, '.') +
              FixedWidth("  " + Field(card, CardField::Phone), 16));
}

std::string PhoneBookScreenHeader(std::string_view title) { return BookHeader(33, title, 40); }

std::string PhoneBookScreenLine(const Card& card) {
  const std::string name = NamesEmpty(card) ? "  " + Field(card, CardField::Company) : BookName(card);
  return Line(Filled(name, 30, '.') + Filled(PhoneBookAddress(card), 89, '.') +
              Filled("  " + Field(card, CardField::Phone), 16, '.'));
}

}  // namespace print
