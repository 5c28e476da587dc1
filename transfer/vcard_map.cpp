#include "transfer/vcard_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "platform/cp437.h"
#include "transfer/vcard_names.h"
#include "transfer/vcard_syntax.h"
#include "transfer/vcard_text.h"

namespace transfer {
namespace {

using cardfile::CardField;

// Enough of a note or a category list to fill the card and to see that
// more would not fit; what lies beyond is cut in any case.
constexpr std::size_t kNoteKept = 16384;
constexpr std::size_t kCategoriesKept = 100;
constexpr std::size_t kNotKeptNames = 32;
constexpr int kNoPreference = 101;  // after PREF=100, the lowest preference

struct Region {
  std::string_view name;  // in capitals, code page 437
  std::string_view code;
};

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
    {"QU\x82"
     "BEC",
     "QC"},
    {"SASKATCHEWAN", "SK"},
    {"NORTHWEST TERRITORIES", "NT"},
    {"YUKON", "YT"},
}};

// Properties that describe the vCard, not the person: never reported as
// not kept.
constexpr std::array<std::string_view, 13> kAboutTheVCard = {
    "VERSION", "PRODID",       "REV",       "UID",        "KIND",    "PROFILE", "NAME",
    "SOURCE",  "CLIENTPIDMAP", "X-ABLABEL", "X-ABSHOWAS", "X-ABUID", "FN",
};

char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBackLine(CardField field) { return field >= CardField::BackLine1; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view between, bool skip_empty) {
  std::string out;
  bool first = true;
  for (const std::string& part : parts) {
    if (skip_empty && part.empty()) continue;
    if (!first) out += between;
    out += part;
    first = false;
  }
  return out;
}

// The lines of a text, at CR LF, LF or CR.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// Where a line of more than `width` characters breaks: after the last blank
// that leaves the head at most `width` long, or at `width` without one.
// Returns the head; `rest` gets what follows (without the blank).
std::string BreakLine(const std::string& line, std::size_t width, std::string& rest) {
  std::size_t cut = line.rfind(' ', width);
  if (cut == std::string::npos || cut == 0) {
    rest = line.substr(width);
    return line.substr(0, width);
  }
  rest = line.substr(cut + 1);
  return line.substr(0, cut);
}

// TEL and ADR: the preferred one first. PREF=n (vCard 4.0) ranks n, TYPE=pref
// (3.0 and 2.1) ranks 1, none ranks after all of them.
int Preference(const VCardProperty& property) {
  int best = property.HasType("PREF") ? 1 : kNoPreference;
  for (const std::string& value : property.ParamValues("PREF")) {
    int n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error == std::errc() && end == value.data() + value.size() && n >= 1 && n <= 100)
      best = std::min(best, n);
  }
  return best;
}

bool IsAboutTheVCard(std::string_view name) {
  return std::find(kAboutTheVCard.begin(), kAboutTheVCard.end(), name) != kAboutTheVCard.end();
}

// The digits of a phone number for the card, and whether some were left off.
std::string PhoneDigits(std::string_view text, bool& cut) {
  text = Trimmed(text);
  if (text.size() >= 4 && std::equal(text.begin(), text.begin() + 4,
                                     "tel:", [](char a, char b) { return Capital(a) == Capital(b); })) {
    text.remove_prefix(4);
    text = text.substr(0, text.find(';'));  // a URI's parameters (";ext=...")
  }
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const bool plus_one =
      text.size() >= 2 && text[0] == '+' && text.find_first_of("0123456789") == 1 && text[1] == '1';
  if (!digits.empty() && digits[0] == '1' && (plus_one || (text[0] != '+' && digits.size() == 11))) {
    digits.erase(0, 1);
  }
  constexpr std::size_t kPhoneDigits = 10;
  cut = digits.size() > kPhoneDigits;
  if (cut) digits.resize(kPhoneDigits);
  return digits;
}

// Fills the card's fields and keeps the notes.
class CardWriter {
 public:
  explicit CardWriter(VCardCardNotes& notes) : notes_(notes) { card_.Set(CardField::Tag, "0"); }

  // Stores card text (code page 437) in a field, cut to its capacity.
  void Put(CardField field, std::string text) {
    if (text.size() > cardfile::FieldCapacity(field)) Cut(field);
    if (!IsBackLine(field)) text = platform::Cp437Capitals(text);
    card_.Set(field, text);
  }
  void Cut(CardField field) {
    if (std::find(notes_.cut.begin(), notes_.cut.end(), field) == notes_.cut.end())
      notes_.cut.push_back(field);
  }
  // UTF-8 text as card text.
  std::string Text(std::string_view utf8) { return Utf8ToCard(utf8, notes_.replaced); }
  void NotKept(const std::string& what) { ++notes_.not_kept[what]; }

  cardfile::Card Done() {
    std::sort(notes_.cut.begin(), notes_.cut.end());
    return card_;
  }

 private:
  cardfile::Card card_;
  VCardCardNotes& notes_;
};

std::string RegionCode(const std::string& region) {
  std::string capitals = region;
  for (char& c : capitals) c = Capital(c);
  for (const Region& r : kRegions) {
    if (Trimmed(capitals) == r.name) return std::string(r.code);
  }
  return region;
}

void PutAddress(CardWriter& out, std::string_view value) {
  std::vector<std::vector<std::string>> parts = StructuredValue(value);
  parts.resize(std::max<std::size_t>(parts.size(), 7));
  const auto component = [&](std::size_t i) { return out.Text(Joined(parts[i], ", ", true)); };
  // The street's list values are lines too, as are its line breaks.
  std::vector<std::string> street;
  for (const std::string& v : parts[2]) {
    for (const std::string& line : Lines(v)) street.push_back(out.Text(line));
  }
  const bool has_street = !(street.size() == 1 && street[0].empty()) && !street.empty();
  std::vector<std::string> lines = has_street ? street : std::vector<std::string>{};
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    if (std::string extra = component(i); !extra.empty()) lines.push_back(extra);
  }
  if (!lines.empty()) {
    std::string first = lines[0];
    std::vector<std::string> rest(lines.begin() + 1, lines.end());
    const std::size_t width = cardfile::FieldCapacity(CardField::Address1);
    if (first.size() > width) {
      std::string tail;
      first = BreakLine(first, width, tail);
      rest.insert(rest.begin(), tail);
    }
    out.Put(CardField::Address1, first);
    out.Put(CardField::Address2, Joined(rest, ", ", true));
  }
  out.Put(CardField::City, component(3));
  out.Put(CardField::State, RegionCode(component(4)));
  std::string zip = component(5);
  const auto drop_dashes = [&zip] {
    if (zip.find_first_not_of("0123456789-") == std::string::npos) std::erase(zip, '-');
  };
  drop_dashes();
  if (zip.size() > cardfile::FieldCapacity(CardField::Zip)) {
    // What is left may be digits and dashes only: it must read back the same.
    zip.resize(cardfile::FieldCapacity(CardField::Zip));
    out.Cut(CardField::Zip);
    drop_dashes();
  }
  out.Put(CardField::Zip, zip);
  // The card has no country; the program's own addresses are in the US.
  std::string country = component(6);
  for (char& c : country) c = Capital(c);
  std::erase_if(country, [](char c) { return c == '.' || c == ' '; });
  if (!country.empty() && country != "US" && country != "USA" && country != "UNITEDSTATES" &&
      country != "UNITEDSTATESOFAMERICA") {
    out.NotKept("ADR country");
  }
}

void PutBackLines(CardWriter& out, const std::string& note, bool overflow) {
  std::vector<std::string> lines = Lines(note);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const std::size_t width = cardfile::FieldCapacity(cardfile::BackLines(1));
  const auto count = static_cast<std::size_t>(cardfile::kBackLineCount);
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < lines.size() && pieces.size() <= count; ++i) {
    std::string text = out.Text(lines[i]);
    while (text.size() > width && pieces.size() <= count) {
      std::string rest;
      pieces.push_back(BreakLine(text, width, rest));
      text = rest;
    }
    pieces.push_back(text);
  }
  if (pieces.size() > count) {
    overflow = true;
    pieces.resize(count);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i)
    out.Put(cardfile::BackLines(static_cast<int>(i) + 1), pieces[i]);
  if (overflow) out.Cut(cardfile::BackLines(1));
}

}  // namespace

void VCardCardBuilder::NotKept(const std::string& name) {
  if (IsAboutTheVCard(name)) return;
  if (not_kept_.size() < kNotKeptNames || not_kept_.count(name) != 0) ++not_kept_[name];
}

void VCardCardBuilder::Add(const VCardProperty& p) {
  const std::string& name = p.name;
  const bool mapped = name == "N" || name == "FN" || name == "ORG" || name == "ADR" || name == "TEL" ||
                      name == "CATEGORIES" || name == "NOTE" || name == kCodeProperty ||
                      name == kTagProperty || name == "KIND";
  if (!mapped) {
    NotKept(name);
    return;
  }
  if (p.cut) {
    too_long_.push_back(p.line);
    return;
  }
  const auto first = [&](std::optional<std::string>& slot) {
    if (slot) {
      NotKept(name);
    } else {
      slot = p.value;
    }
  };
  const auto ranked = [&](std::optional<Ranked>& slot, Rank rank) {
    if (!slot || rank < slot->rank) {
      if (slot) NotKept(name);
      slot = Ranked{p.value, rank};
    } else {
      NotKept(name);
    }
  };
  if (name == "N") {
    first(n_);
  } else if (name == "FN") {
    first(fn_);
  } else if (name == "ORG") {
    first(org_);
  } else if (name == "KIND") {
    const std::string kind = UnescapeText(p.value);
    std::string capitals(Trimmed(kind));
    for (char& c : capitals) c = Capital(c);
    organization_ = capitals == "ORG" || capitals == "GROUP";
  } else if (name == "ADR") {
    ranked(adr_, Rank{0, Preference(p)});
  } else if (name == "TEL") {
    const bool voice = p.HasType("VOICE") || p.HasType("CELL");
    const bool elsewhere = !voice && (p.HasType("FAX") || p.HasType("PAGER"));
    ranked(tel_, Rank{elsewhere ? 1 : 0, Preference(p)});
  } else if (name == "CATEGORIES") {
    for (const std::string& part : SplitUnescaped(p.value, ',')) {
      if (categories_.size() < kCategoriesKept) categories_.push_back(UnescapeText(part));
    }
  } else if (name == "NOTE") {
    if (note_seen_) note_ += '\n';
    note_seen_ = true;
    note_ += UnescapeText(p.value);
    if (note_.size() > kNoteKept) note_.resize(kNoteKept + 1);  // still too long, and known to be
  } else if (name == kCodeProperty) {
    first(code_);
  } else {
    first(tag_);
  }
}

cardfile::Card VCardCardBuilder::Build(VCardCardNotes& notes) const {
  CardWriter out(notes);
  notes.too_long = too_long_;
  notes.not_kept = not_kept_;

  if (n_) {
    std::vector<std::vector<std::string>> parts = StructuredValue(*n_);
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    out.Put(CardField::LastName, out.Text(Joined(parts[0], " ", true)));
    std::vector<std::string> given = parts[1];
    given.insert(given.end(), parts[2].begin(), parts[2].end());
    out.Put(CardField::FirstName, out.Text(Joined(given, " ", true)));
  } else if (fn_ && !organization_) {
    const std::string fn(Trimmed(UnescapeText(*fn_)));
    const bool is_org = org_ && Trimmed(UnescapeText(SplitUnescaped(*org_, ';')[0])) == fn;
    if (!is_org) {
      std::string last = fn, given;
      if (const std::size_t comma = fn.find(','); comma != std::string::npos) {
        last = Trimmed(fn.substr(0, comma));
        given = Trimmed(fn.substr(comma + 1));
      } else if (const std::size_t blank = fn.rfind(' '); blank != std::string::npos) {
        given = Trimmed(fn.substr(0, blank));
        last = fn.substr(blank + 1);
      }
      out.Put(CardField::LastName, out.Text(last));
      out.Put(CardField::FirstName, out.Text(given));
    }
  }
  if (org_) {
    std::vector<std::string> units;
    for (const std::string& part : SplitUnescaped(*org_, ';')) units.push_back(UnescapeText(part));
    out.Put(CardField::Company, out.Text(Joined(units, ", ", true)));
  }
  if (adr_) PutAddress(out, adr_->value);
  if (tel_) {
    bool cut = false;
    out.Put(CardField::Phone, PhoneDigits(UnescapeText(tel_->value), cut));
    if (cut) out.Cut(CardField::Phone);
  }
  if (!categories_.empty()) {
    std::vector<std::string> keywords(3);
    for (std::size_t i = 0; i < categories_.size(); ++i) {
      std::string& line = keywords[std::min<std::size_t>(i, 2)];
      if (i < 2 || line.empty()) {
        line = categories_[i];
      } else if (!categories_[i].empty()) {
        line += ", " + categories_[i];
      }
    }
    out.Put(CardField::Note1, out.Text(keywords[0]));
    out.Put(CardField::Note2, out.Text(keywords[1]));
    out.Put(CardField::Note3, out.Text(keywords[2]));
  }
  if (note_seen_) PutBackLines(out, note_, note_.size() > kNoteKept);
  if (code_) out.Put(CardField::Code, out.Text(UnescapeText(*code_)));
  if (tag_ && Trimmed(UnescapeText(*tag_)) == "1") out.Put(CardField::Tag, "1");
  return out.Done();
}

}  // namespace transfer
