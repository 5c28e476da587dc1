/*
 * Turns a Contact into a cardfile::Card, and holds the text rules that work needs: region codes,
 * postal codes, birthdays, back-line labels and one-line addresses. CardOfContact runs the whole
 * conversion through one CardWriter, which converts UTF-8 to code page 437, fills the fields and
 * records in CardNotes what was cut, replaced or left out. Fields given ready-made win over values
 * composed from the contact's parts. What finds no place on the front becomes labelled lines,
 * which take the back lines the notes leave free.
 */
#include "transfer/contact.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "transfer/phone_text.h"
#include "transfer/text_parts.h"
#include "transfer/vcard_text.h"

namespace transfer {
namespace {

using cardfile::CardField;

struct Region {
  std::string_view name;  // in capitals, code page 437
  std::string_view code;
};

// RegionCode takes the first row whose name equals the whole region in capitals. Quebec has two
// rows, with and without its accent. The accented name is written as two literals because B, E and
// C are hex digits and would otherwise be read as part of the \x90 escape.
constexpr std::array<Region, 66> kRegions = {{
    {"ALABAMA", "AL"},
    {"ALASKA", "AK"},
    {"ARIZONA", "AZ"},
    {"ARKANSAS", "AR"},
    {"CALIFORNIA", "CA"},
    {"COLORADO", "CO"},
    {"CONNECTICUT", "CT"},
    {"DELAWARE", "DE"},
    {"DISTRICT OF COLUMBIA", "DC"},
    {"FLORIDA", "FL"},
    {"GEORGIA", "GA"},
    {"HAWAII", "HI"},
    {"IDAHO", "ID"},
    {"ILLINOIS", "IL"},
    {"INDIANA", "IN"},
    {"IOWA", "IA"},
    {"KANSAS", "KS"},
    {"KENTUCKY", "KY"},
    {"LOUISIANA", "LA"},
    {"MAINE", "ME"},
    {"MARYLAND", "MD"},
    {"MASSACHUSETTS", "MA"},
    {"MICHIGAN", "MI"},
    {"MINNESOTA", "MN"},
    {"MISSISSIPPI", "MS"},
    {"MISSOURI", "MO"},
    {"MONTANA", "MT"},
    {"NEBRASKA", "NE"},
    {"NEVADA", "NV"},
    {"NEW HAMPSHIRE", "NH"},
    {"NEW JERSEY", "NJ"},
    {"NEW MEXICO", "NM"},
    {"NEW YORK", "NY"},
    {"NORTH CAROLINA", "NC"},
    {"NORTH DAKOTA", "ND"},
    {"OHIO", "OH"},
    {"OKLAHOMA", "OK"},
    {"OREGON", "OR"},
    {"PENNSYLVANIA", "PA"},
    {"RHODE ISLAND", "RI"},
    {"SOUTH CAROLINA", "SC"},
    {"SOUTH DAKOTA", "SD"},
    {"TENNESSEE", "TN"},
    {"TEXAS", "TX"},
    {"UTAH", "UT"},
    {"VERMONT", "VT"},
    {"VIRGINIA", "VA"},
    {"WASHINGTON", "WA"},
    {"WEST VIRGINIA", "WV"},
    {"WISCONSIN", "WI"},
    {"WYOMING", "WY"},
    {"PUERTO RICO", "PR"},
    {"GUAM", "GU"},
    {"ALBERTA", "AB"},
    {"BRITISH COLUMBIA", "BC"},
    {"MANITOBA", "MB"},
    {"NEW BRUNSWICK", "NB"},
    {"NEWFOUNDLAND AND LABRADOR", "NL"},
    {"NOVA SCOTIA", "NS"},
    {"ONTARIO", "ON"},
    {"PRINCE EDWARD ISLAND", "PE"},
    {"QUEBEC", "QC"},
    {"QU\x90"
     "BEC",
     "QC"},
    {"SASKATCHEWAN", "SK"},
    {"NORTHWEST TERRITORIES", "NT"},
    {"YUKON", "YT"},
}};

// Indexed by the value of BackLabel, so the order here must be that of the enum. LabelText goes
// from label to text and ReadLabelledLine back again, so a changed text is no longer recognised on
// lines written with the old one.
constexpr std::array<std::string_view, 16> kLabelTexts = {
    "E-mail",   "Mobile",  "Phone (home)",   "Phone (work)",   "Phone",   "Fax",   "Pager",  "Web",
    "Birthday", "Address", "Address (home)", "Address (work)", "Country", "Title", "Prefix", "Suffix",
};
// Catches a label added to one side only, as long as kSuffix stays the last of the enum; two texts
// swapped would still pass.
static_assert(kLabelTexts.size() == static_cast<std::size_t>(BackLabel::kSuffix) + 1);

// Phones on the back, by their kind, in this order.
constexpr std::array<PhoneKind, 6> kBackPhoneOrder = {PhoneKind::kMobile, PhoneKind::kHome,
                                                      PhoneKind::kWork,   PhoneKind::kVoice,
                                                      PhoneKind::kFax,    PhoneKind::kPager};

// Relies on the back lines being the last values of CardField: a front field added after BackLine1
// would be taken for a back line.
bool IsBackLine(CardField field) { return field >= CardField::BackLine1; }

// The result is a view into the caller's text, so it must be copied before that text goes away.
// Blanks and tabs are dropped, line breaks are not.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Where a line of more than `width` characters breaks: after the last blank
// that leaves the head at most `width` long, or at `width` without one.
// Returns the head; `rest` gets what follows (without the blank).
std::string BreakLine(const std::string& line, std::size_t width, std::string& rest) {
  // The search starts at index width, not width - 1, because a blank right there leaves a head of
  // exactly width characters. With width 11, "Main Street 12" breaks at index 11 into "Main
  // Street" and "12"; with width 10 it breaks at index 4 into "Main" and "Street 12".
  const std::size_t cut = line.rfind(' ', width);
  // A blank at index 0 counts as none, since breaking there would give an empty head.
  if (cut == std::string::npos || cut == 0) {
    rest = line.substr(width);
    return line.substr(0, width);
  }
  rest = line.substr(cut + 1);
  return line.substr(0, cut);
}

// Changes ASCII letters only and ignores the locale, so the bytes of longer UTF-8 characters pass
// through untouched.
char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Expects card text, not UTF-8, as the table is in code page 437. A region that is not in the
// table, such as one already given as "CA", comes back just as it was, blanks included.
std::string RegionCode(const std::string& region) {
  const std::string capitals = platform::Cp437Capitals(Trimmed(region));
  for (const Region& r : kRegions) {
    if (capitals == r.name) return std::string(r.code);
  }
  return region;
}

// Takes its own copy to edit. "U.S.A." and "u s a" both become "USA". A missing country counts as
// the United States too, so an address without one gets no country line.
bool IsUnitedStates(std::string country) {
  for (char& c : country) c = Capital(c);
  std::erase_if(country, [](char c) { return c == '.' || c == ' '; });
  return country.empty() || country == "US" || country == "USA" || country == "UNITEDSTATES" ||
         country == "UNITEDSTATESOFAMERICA";
}

// False when the range runs past the end, so callers need not check the length first. A count of 0
// gives true, which is why BirthdayText checks separately that month and day have a digit.
bool AllDigits(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Fills the card's fields and keeps the notes.
class CardWriter {
 public:
  // Keeps references to the rules and the notes, so both must outlive the writer. The tag starts
  // as "0" and CardOfContact overwrites it for a tagged contact.
  CardWriter(const CardRules& rules, CardNotes& notes) : rules_(rules), notes_(notes) {
    card_.Set(CardField::Tag, "0");
  }

  // Stores card text (code page 437) in a field, cut to its capacity.
  void Put(CardField field, std::string text) {
    // This only records that the text is too long; the text goes on to the card at its full
    // length. Code page 437 has one byte per character, so size() can be compared with the
    // capacity directly.
    if (text.size() > cardfile::FieldCapacity(field)) Cut(field);
    // Back lines keep their case even under the capitals rule, so labels such as "E-mail" stay as
    // ReadLabelledLine expects them.
    if (rules_.capitals && !IsBackLine(field)) text = platform::Cp437Capitals(text);
    card_.Set(field, text);
  }
  void Cut(CardField field) {
    // A field is listed once, however many times it is reported.
    if (std::find(notes_.cut.begin(), notes_.cut.end(), field) == notes_.cut.end())
      notes_.cut.push_back(field);
  }
  // UTF-8 text as card text.
  std::string Text(std::string_view utf8) { return Utf8ToCard(utf8, notes_.replaced, rules_.keep_controls); }
  void NotKept(const std::string& what) { notes_.NotKept(what); }
  const CardRules& rules() const { return rules_; }

  // To be called last: fields are reported in the order they are filled, and the sort puts them in
  // the order of CardField.
  cardfile::Card Done() {
    std::sort(notes_.cut.begin(), notes_.cut.end());
    return card_;
  }

 private:
  const CardRules& rules_;
  CardNotes& notes_;
  cardfile::Card card_;
};

// The front address; its country when the card's own addresses (the US)
// do not say it.
std::string PutAddress(CardWriter& out, const ContactAddress& address) {
  // Street lines come first, then the extended part and the PO box; empty ones are dropped. The
  // first line goes to Address1 and the others, joined by commas, to Address2: "1 Main St", "Suite
  // 5" and "Box 9" give "1 Main St" and "Suite 5, Box 9".
  std::vector<std::string> lines;
  for (const std::string& street : address.street) {
    for (const std::string& line : Lines(street)) {
      if (std::string text = out.Text(line); !text.empty()) lines.push_back(text);
    }
  }
  for (const std::string* extra : {&address.extended, &address.po_box}) {
    if (std::string text = out.Text(*extra); !text.empty()) lines.push_back(text);
  }
  if (!lines.empty()) {
    std::string first = lines[0];
    std::vector<std::string> rest(lines.begin() + 1, lines.end());
    const std::size_t width = cardfile::FieldCapacity(CardField::Address1);
    // What does not fit in Address1 goes to the head of Address2, so the address still reads in
    // order and nothing is reported as cut here.
    if (first.size() > width) {
      std::string tail;
      first = BreakLine(first, width, tail);
      rest.insert(rest.begin(), tail);
    }
    out.Put(CardField::Address1, first);
    out.Put(CardField::Address2, Joined(rest, ", "));
  }
  out.Put(CardField::City, out.Text(address.city));
  // The text is converted first, because RegionCode compares in code page 437.
  out.Put(CardField::State, RegionCode(out.Text(address.region)));
  bool cut = false;
  const std::string zip = ZipOfPostalCode(out.Text(address.postal_code), cut);
  // The cut has to be reported here: the shortened zip fits its field, so Put would not notice it.
  if (cut) out.Cut(CardField::Zip);
  out.Put(CardField::Zip, zip);
  // The card has no country field: the program's own addresses are in the US.
  return IsUnitedStates(address.country) ? std::string() : std::string(Trimmed(address.country));
}

// The back lines of the notes: false when they did not all fit.
bool NoteLines(CardWriter& out, const std::string& note, std::vector<std::string>& pieces) {
  // Expects pieces to be empty, since its size is compared with the number of back lines. Trailing
  // empty lines are dropped unless the note is to be kept as it is; empty lines further up each
  // take a back line.
  std::vector<std::string> lines = Lines(note);
  while (!out.rules().note_as_is && !lines.empty() && lines.back().empty()) lines.pop_back();
  const std::size_t width = cardfile::FieldCapacity(cardfile::BackLines(1));
  const auto count = static_cast<std::size_t>(cardfile::kBackLineCount);
  // Both loops run until there is one piece more than the back has lines. That extra piece is the
  // sign that the note did not fit, and stopping there spares the rest of a very long note.
  for (std::size_t i = 0; i < lines.size() && pieces.size() <= count; ++i) {
    std::string text = out.Text(lines[i]);
    while (text.size() > width && pieces.size() <= count) {
      std::string rest;
      pieces.push_back(BreakLine(text, width, rest));
      text = rest;
    }
    pieces.push_back(text);
  }
  if (pieces.size() <= count) return true;
  pieces.resize(count);
  return false;
}

// A line for the back before it is built. Its text stays UTF-8 until the loop in CardOfContact
// that adds the label and converts it.
struct PendingLine {
  BackLabel label;
  std::string text;  // UTF-8
};

}  // namespace

// There is no default case, so that a compiler can warn when a new PhoneKind is not handled.
// kVoice takes the plain "Phone" label.
BackLabel LabelOfPhone(PhoneKind kind) {
  switch (kind) {
    case PhoneKind::kMobile:
      return BackLabel::kMobile;
    case PhoneKind::kHome:
      return BackLabel::kPhoneHome;
    case PhoneKind::kWork:
      return BackLabel::kPhoneWork;
    case PhoneKind::kFax:
      return BackLabel::kFax;
    case PhoneKind::kPager:
      return BackLabel::kPager;
    case PhoneKind::kVoice:
      break;
  }
  return BackLabel::kPhone;
}

BackLabel LabelOfAddress(AddressKind kind) {
  return kind == AddressKind::kHome   ? BackLabel::kAddressHome
         : kind == AddressKind::kWork ? BackLabel::kAddressWork
                                      : BackLabel::kAddress;
}

namespace {

// Splits a full name into last and given names: "Last, First" or "First
// ... Last".
void SplitFullName(const std::string& full, std::string& last, std::string& given) {
  // A name without comma or blank stays whole as the last name. The first comma decides, otherwise
  // the last blank: "Lee, Ann May" and "Ann May Lee" both give "Lee" and "Ann May". The caller
  // passes a trimmed name; a blank at its end would leave the last name empty.
  last = full;
  given.clear();
  if (const std::size_t comma = full.find(','); comma != std::string::npos) {
    last = Trimmed(full.substr(0, comma));
    given = Trimmed(full.substr(comma + 1));
  } else if (const std::size_t blank = full.rfind(' '); blank != std::string::npos) {
    given = Trimmed(full.substr(0, blank));
    last = full.substr(blank + 1);
  }
}

}  // namespace

std::string_view LabelText(BackLabel label) { return kLabelTexts[static_cast<std::size_t>(label)]; }

// Splits at the first ": " and wants the label exactly as in kLabelTexts, case included. "Fax:
// 555-0100" gives kFax and "555-0100". A line with nothing after the blank, or with an unknown
// label, is not a labelled line.
std::optional<LabelledLine> ReadLabelledLine(std::string_view line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon + 2 >= line.size()) return std::nullopt;
  const std::string_view label = line.substr(0, colon);
  for (std::size_t i = 0; i < kLabelTexts.size(); ++i) {
    if (kLabelTexts[i] == label)
      return LabelledLine{static_cast<BackLabel>(i), std::string(line.substr(colon + 2))};
  }
  return std::nullopt;
}

// Parts of blanks alone count as empty. A country alone is enough to make an address not empty, so
// it can still be chosen for the front or get a back line.
bool ContactAddress::empty() const {
  return std::all_of(street.begin(), street.end(), [](const std::string& s) { return Trimmed(s).empty(); }) &&
         Trimmed(extended).empty() && Trimmed(po_box).empty() && Trimmed(city).empty() &&
         Trimmed(region).empty() && Trimmed(postal_code).empty() && Trimmed(country).empty();
}

void CardNotes::NotKept(const std::string& name, int count) {
  constexpr std::size_t kNamesKept = 32;
  // Keeps the map from growing with the input: once 32 names are in it, new names are dropped
  // while those already there go on being counted.
  if (not_kept.size() < kNamesKept || not_kept.count(name) != 0) not_kept[name] += count;
}

// Gives year-month-day, or --month-day without a year, for the forms it knows. Other text comes
// back trimmed but otherwise unchanged, so nothing the user wrote is lost. Zero dates mean no
// birthday and give an empty string.
std::string BirthdayText(std::string_view text) {
  text = Trimmed(text);
  if (text == "0/0/00" || text == "0/0/0000") return {};
  // Drops a time after the date: "1980-02-29T00:00:00" is read as "1980-02-29". Without a T the
  // whole text is the date.
  const std::string_view date = text.substr(0, text.find('T'));
  // The length is tested first, so that indexes 4 and 7 exist.
  if (date.size() == 10 && AllDigits(date, 0, 4) && date[4] == '-' && AllDigits(date, 5, 2) &&
      date[7] == '-' && AllDigits(date, 8, 2)) {
    return std::string(date);
  }
  if (date.size() == 8 && AllDigits(date, 0, 8))
    return std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" +
           std::string(date.substr(6));
  // "--0229" becomes "--02-29"; the next test takes the same date already written with its dash.
  if (date.size() == 6 && date.substr(0, 2) == "--" && AllDigits(date, 2, 4))
    return "--" + std::string(date.substr(2, 2)) + "-" + std::string(date.substr(4));
  if (date.size() == 7 && date.substr(0, 2) == "--" && AllDigits(date, 2, 2) && date[4] == '-' &&
      AllDigits(date, 5, 2)) {
    return std::string(date);
  }
  // Month/day/year.
  const std::size_t slash1 = text.find('/');
  const std::size_t slash2 = slash1 == std::string_view::npos ? slash1 : text.find('/', slash1 + 1);
  // One or two digits, a slash, one or two digits, a slash and four digits. In "3/7/1980" the
  // slashes are at 1 and 3 and 8 - 3 - 1 = 4 characters follow, so it gives "1980-03-07".
  if (slash2 != std::string_view::npos && slash1 >= 1 && slash1 <= 2 && slash2 - slash1 - 1 >= 1 &&
      slash2 - slash1 - 1 <= 2 && text.size() - slash2 - 1 == 4 && AllDigits(text, 0, slash1) &&
      AllDigits(text, slash1 + 1, slash2 - slash1 - 1) && AllDigits(text, slash2 + 1, 4)) {
    const auto two = [](std::string_view digits) {
      return digits.size() == 1 ? "0" + std::string(digits) : std::string(digits);
    };
    const std::string month = two(text.substr(0, slash1));
    const std::string day = two(text.substr(slash1 + 1, slash2 - slash1 - 1));
    // Comparing as strings works because both have exactly two digits here. "31/12/1980" fails on
    // its month and is returned as written, not turned round. The day is not checked against the
    // length of its month.
    if (month != "00" && day != "00" && month <= "12" && day <= "31")
      return std::string(text.substr(slash2 + 1)) + "-" + month + "-" + day;
  }
  return std::string(text);
}

// Dashes go only when the rest is digits: "12345-6789" becomes "123456789", while "K1A-0B1" keeps
// its dash. The cut is judged after that, so a dash alone does not make a code too long. cut is
// set on every call, whatever it held before.
std::string ZipOfPostalCode(std::string zip, bool& cut) {
  const auto drop_dashes = [&zip] {
    if (zip.find_first_not_of("0123456789-") == std::string::npos) std::erase(zip, '-');
  };
  drop_dashes();
  cut = zip.size() > cardfile::FieldCapacity(CardField::Zip);
  if (cut) {
    // What is left may be digits and dashes only: it must read back the same.
    zip.resize(cardfile::FieldCapacity(CardField::Zip));
    drop_dashes();
  }
  return zip;
}

// The result is UTF-8 on one line, for the back: "1 Main St, Springfield, IL 62701". The region is
// not shortened to its code here, and the country is left out for the United States.
std::string AddressLine(const ContactAddress& address) {
  std::vector<std::string> parts;
  for (const std::string& street : address.street) {
    for (const std::string& line : Lines(street)) parts.emplace_back(Trimmed(line));
  }
  parts.emplace_back(Trimmed(address.extended));
  parts.emplace_back(Trimmed(address.po_box));
  parts.emplace_back(Trimmed(address.city));
  std::string region(Trimmed(address.region));
  const std::string_view code = Trimmed(address.postal_code);
  if (!code.empty()) region += (region.empty() ? "" : " ") + std::string(code);
  parts.push_back(region);
  if (!IsUnitedStates(address.country)) parts.emplace_back(Trimmed(address.country));
  return Joined(parts, ", ");
}

// The order of the steps matters: names may leave a prefix or suffix for the back, and the address
// and phone chosen for the front decide which others go there, so the back is filled last.
cardfile::Card CardOfContact(const Contact& contact, const CardRules& rules, CardNotes& notes) {
  CardWriter out(rules, notes);
  // Null for a field that is missing or empty, so an empty ready-made field falls back to the
  // composed value. The pointer is into the contact.
  const auto given = [&contact](CardField field) -> const std::string* {
    const auto it = contact.fields.find(field);
    return it == contact.fields.end() || it->second.empty() ? nullptr : &it->second;
  };
  std::vector<PendingLine> pending;

  // Names.
  std::string family = contact.family;
  std::string first = Joined({contact.given, contact.middle}, " ");
  // The full name is split only when there are no name parts and the contact is not marked as an
  // organization. If it equals the first organization unit it is a company's name, and the name
  // fields stay empty.
  if (family.empty() && first.empty() && !contact.organization) {
    const std::string full(Trimmed(contact.full_name));
    const bool is_company =
        !contact.organization_units.empty() && Trimmed(contact.organization_units[0]) == full;
    if (!full.empty() && !is_company) SplitFullName(full, family, first);
  }
  std::string last_text =
      given(CardField::LastName) ? out.Text(*given(CardField::LastName)) : out.Text(family);
  std::string first_text =
      given(CardField::FirstName) ? out.Text(*given(CardField::FirstName)) : out.Text(first);
  if (const std::string prefix(Trimmed(contact.prefix)); !prefix.empty()) {
    // The prefix goes before the first name if both fit whole, as in "Dr. Ann"; otherwise it gets
    // a back line, so that it never causes the name to be cut. The converted text is measured,
    // since that is what the field holds.
    const std::string beside = out.Text(prefix) + (first_text.empty() ? "" : " " + first_text);
    if (beside.size() <= cardfile::FieldCapacity(CardField::FirstName)) {
      first_text = beside;
    } else {
      pending.push_back({BackLabel::kPrefix, prefix});
    }
  }
  if (const std::string suffix(Trimmed(contact.suffix)); !suffix.empty()) {
    const std::string beside = last_text + (last_text.empty() ? "" : " ") + out.Text(suffix);
    // Unlike a prefix, a suffix does not stand alone in its field: without a last name it goes to
    // the back.
    if (!last_text.empty() && beside.size() <= cardfile::FieldCapacity(CardField::LastName)) {
      last_text = beside;
    } else {
      pending.push_back({BackLabel::kSuffix, suffix});
    }
  }
  out.Put(CardField::LastName, last_text);
  out.Put(CardField::FirstName, first_text);

  // Company.
  if (const std::string* company = given(CardField::Company)) {
    out.Put(CardField::Company, out.Text(*company));
  } else if (!contact.organization_units.empty()) {
    std::vector<std::string> units;
    for (const std::string& unit : contact.organization_units) units.emplace_back(Trimmed(unit));
    out.Put(CardField::Company, out.Text(Joined(units, ", ")));
  }

  // Addresses: the first by preference on the front, unless its fields are
  // given as they are.
  constexpr std::array<CardField, 5> kAddressFields = {CardField::Address1, CardField::Address2,
                                                       CardField::City, CardField::State, CardField::Zip};
  // One ready-made address field is enough to keep the contact's addresses off the front, so that
  // parts of two addresses are not mixed.
  const bool address_given = std::any_of(kAddressFields.begin(), kAddressFields.end(),
                                         [&](CardField f) { return given(f) != nullptr; });
  // The size of the list stands for "none chosen"; front_phone below uses the same convention.
  std::size_t front_address = contact.addresses.size();
  std::string country;
  if (address_given) {
    for (CardField field : kAddressFields) {
      const std::string* text = given(field);
      if (text == nullptr) continue;
      if (field != CardField::Zip) {
        out.Put(field, out.Text(*text));
        continue;
      }
      bool cut = false;
      const std::string zip = ZipOfPostalCode(out.Text(*text), cut);
      if (cut) out.Cut(field);
      out.Put(field, zip);
    }
  } else {
    for (std::size_t i = 0; i < contact.addresses.size(); ++i) {
      if (contact.addresses[i].empty()) continue;
      // A lower preference is better, and on a tie the earlier address stays.
      if (front_address == contact.addresses.size() ||
          contact.addresses[i].preference < contact.addresses[front_address].preference) {
        front_address = i;
      }
    }
    if (front_address < contact.addresses.size()) country = PutAddress(out, contact.addresses[front_address]);
  }

  // Phones: the best that fits on the front, the others on the back.
  std::vector<ContactPhone> phones = contact.phones;
  bool phone_set = false;
  if (const std::string* phone = given(CardField::Phone)) {
    if (!rules.fit_phone) {
      out.Put(CardField::Phone, out.Text(*phone));
      // An empty result leaves phone_set false, so a phone from the list can still take the front.
      phone_set = true;
    } else if (const std::optional<std::string> fitted = PhoneForCard(*phone)) {
      out.Put(CardField::Phone, *fitted);
      phone_set = !fitted->empty();
    } else {
      // A number that cannot be made to fit joins the list as a plain phone, so it can be written
      // on a back line in full.
      phones.insert(phones.begin(),
                    ContactPhone{std::string(Trimmed(*phone)), PhoneKind::kVoice, kNoPreference});
    }
  }
  // Taken after the insertion above, which changes the size. If the front phone is already set
  // this stays at "none", and no phone in the list is passed over for the back.
  std::size_t front_phone = phones.size();
  if (!phone_set) {
    // Compared as a pair, so kind comes before preference: a fax with preference 1 gives (1, 1)
    // and loses to a mobile with preference 5, which gives (0, 5).
    const auto rank = [&phones](std::size_t i) {
      const PhoneKind kind = phones[i].kind;
      return std::pair{kind == PhoneKind::kFax || kind == PhoneKind::kPager ? 1 : 0, phones[i].preference};
    };
    for (std::size_t i = 0; i < phones.size(); ++i) {
      const std::optional<std::string> fitted = PhoneForCard(phones[i].number);
      if (!fitted || fitted->empty()) continue;
      if (front_phone == phones.size() || rank(i) < rank(front_phone)) front_phone = i;
    }
    if (front_phone < phones.size()) out.Put(CardField::Phone, *PhoneForCard(phones[front_phone].number));
  }

  // Keywords.
  if (!contact.categories.empty()) {
    // The first two categories get a line each and the others share the third: a, b, c, d give
    // "a", "b" and "c, d".
    std::vector<std::string> keywords(3);
    for (std::size_t i = 0; i < contact.categories.size(); ++i) {
      std::string& line = keywords[std::min<std::size_t>(i, 2)];
      if (i < 2 || line.empty()) {
        line = contact.categories[i];
      } else if (!contact.categories[i].empty()) {
        line += ", " + contact.categories[i];
      }
    }
    for (std::size_t i = 0; i < 3; ++i) {
      // Relies on Note1, Note2 and Note3 having consecutive values.
      const CardField field =
          static_cast<CardField>(static_cast<int>(CardField::Note1) + static_cast<int>(i));
      if (!given(field)) out.Put(field, out.Text(keywords[i]));
    }
  }
  for (CardField field : {CardField::Note1, CardField::Note2, CardField::Note3}) {
    if (const std::string* text = given(field)) out.Put(field, out.Text(*text));
  }

  if (const std::string* code = given(CardField::Code)) {
    out.Put(CardField::Code, out.Text(*code));
  } else if (contact.code) {
    out.Put(CardField::Code, out.Text(*contact.code));
  }
  if (contact.tagged) out.Put(CardField::Tag, "1");

  // The back: the notes, then the labelled lines, each with the name it is
  // reported by when it does not fit.
  std::vector<std::string> back;
  // NoteLines must stand first in the test: it also fills back, and would be skipped if
  // notes_too_long were tested before it. A cut note is reported under the first back line,
  // wherever it broke off.
  if (contact.has_notes && (!NoteLines(out, contact.notes, back) || contact.notes_too_long)) {
    out.Cut(cardfile::BackLines(1));
  }
  // The name to report and the finished card text.
  std::vector<std::pair<std::string, std::string>> labelled;
  const std::size_t width = cardfile::FieldCapacity(cardfile::BackLines(1));
  // Ready-made back lines replace those built from e-mails, phones, web pages and the rest; the
  // two are not merged.
  if (contact.labelled) {
    // These find the place for the country line in the order the other branch writes: addresses,
    // country, title, prefix, suffix. country_at is just after the last address line, before_names
    // at the first line of the three that follow.
    std::size_t country_at = std::string::npos, before_names = std::string::npos;
    for (const std::string& line : *contact.labelled) {
      const std::optional<LabelledLine> read = ReadLabelledLine(line);
      labelled.emplace_back(read ? std::string(LabelText(read->label)) : "Back side", out.Text(line));
      if (!read) continue;
      const BackLabel l = read->label;
      if ((l == BackLabel::kAddress || l == BackLabel::kAddressHome || l == BackLabel::kAddressWork) &&
          labelled.back().second.size() <= width) {
        country_at = labelled.size();
      }
      // Only lines that fit count: the export writes no other.
      if ((l == BackLabel::kTitle || l == BackLabel::kPrefix || l == BackLabel::kSuffix) &&
          labelled.back().second.size() <= width && before_names == std::string::npos) {
        before_names = labelled.size() - 1;
      }
    }
    if (!contact.country_line.empty()) {
      // For Mobile, Address, Title the country goes in at 2, after the address. For Mobile, Title
      // it goes in at 1, before the title. With neither it goes last.
      const std::size_t at = country_at != std::string::npos     ? country_at
                             : before_names != std::string::npos ? before_names
                                                                 : labelled.size();
      labelled.insert(labelled.begin() + static_cast<std::ptrdiff_t>(at),
                      {std::string(LabelText(BackLabel::kCountry)), out.Text(contact.country_line)});
    }
  } else {
    // The order decides what is kept: when the back fills up, the later lines are the ones left
    // out.
    std::vector<PendingLine> lines;
    for (const std::string& email : contact.emails) lines.push_back({BackLabel::kEmail, email});
    for (PhoneKind kind : kBackPhoneOrder) {
      // Phones of one kind keep the order of the list; the one on the front is passed over.
      for (std::size_t i = 0; i < phones.size(); ++i) {
        if (i != front_phone && phones[i].kind == kind)
          lines.push_back({LabelOfPhone(kind), phones[i].number});
      }
    }
    for (const std::string& web : contact.web_pages) lines.push_back({BackLabel::kWeb, web});
    lines.push_back({BackLabel::kBirthday, BirthdayText(contact.birthday)});
    for (std::size_t i = 0; i < contact.addresses.size(); ++i) {
      if ((address_given || i != front_address) && !contact.addresses[i].empty())
        lines.push_back({LabelOfAddress(contact.addresses[i].kind), AddressLine(contact.addresses[i])});
    }
    lines.push_back({BackLabel::kCountry, country});
    lines.push_back({BackLabel::kTitle, contact.title});
    lines.insert(lines.end(), pending.begin(), pending.end());  // prefix and suffix
    for (const PendingLine& line : lines) {
      const std::string_view text = Trimmed(line.text);
      // Skips whatever the contact does not have, so the lines above can be added without checking
      // each for text.
      if (text.empty()) continue;
      const std::string label(LabelText(line.label));
      labelled.emplace_back(label, label + ": " + out.Text(text));
    }
  }
  for (const auto& [name, text] : labelled) {
    // A labelled line is kept whole or not at all, since half a number or address would mislead.
    // One that is too long does not stop shorter ones after it.
    if (text.size() > width || back.size() >= static_cast<std::size_t>(cardfile::kBackLineCount)) {
      out.NotKept(name);
    } else {
      back.push_back(text);
    }
  }
  // back holds at most kBackLineCount lines, by the resize in NoteLines and the test above, and
  // BackLines counts from 1.
  for (std::size_t i = 0; i < back.size(); ++i)
    out.Put(cardfile::BackLines(static_cast<int>(i) + 1), back[i]);
  return out.Done();
}

}  // namespace transfer
