#include "transfer/vcard_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "transfer/text_parts.h"
#include "transfer/vcard_names.h"
#include "transfer/vcard_syntax.h"

namespace transfer {
namespace {

// Enough of a note or a category list to fill the card and to see that
// more would not fit; what lies beyond is cut in any case.
constexpr std::size_t kNoteKept = 16384;
constexpr std::size_t kCategoriesKept = 100;
// Of each repeated property (TEL, EMAIL, ADR, URL): more never fits on
// the back of one card.
constexpr int kRepeatsKept = 32;
constexpr std::size_t kNotKeptNames = 32;

// Properties that describe the vCard, not the person: never reported as
// not kept.
constexpr std::array<std::string_view, 13> kAboutTheVCard = {
    "VERSION", "PRODID",       "REV",       "UID",        "KIND",    "PROFILE", "NAME",
    "SOURCE",  "CLIENTPIDMAP", "X-ABLABEL", "X-ABSHOWAS", "X-ABUID", "FN",
};

// What the card is made of, and how many of each count.
struct Mapped {
  std::string_view name;
  int kept;  // 1: only the first
};
constexpr std::array<Mapped, 16> kMapped = {{
    {"N", 1},
    {"FN", 1},
    {"ORG", 1},
    {"KIND", 1},
    {"ADR", kRepeatsKept},
    {"TEL", kRepeatsKept},
    {"EMAIL", kRepeatsKept},
    {"URL", kRepeatsKept},
    {"BDAY", kRepeatsKept},  // our own vCards: every "Birthday:" and "Title:" line
    {"TITLE", kRepeatsKept},
    {"CATEGORIES", 1 << 30},
    {"NOTE", 1 << 30},
    {"UID", 1},
    {"PRODID", 1},
    {kCodeProperty, 1},
    {kTagProperty, 1},
}};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

const Mapped* MappedOf(std::string_view name) {
  for (const Mapped& m : kMapped) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

bool IsAboutTheVCard(std::string_view name) {
  return std::find(kAboutTheVCard.begin(), kAboutTheVCard.end(), name) != kAboutTheVCard.end();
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

PhoneKind KindOfPhone(const VCardProperty& p) {
  if (p.HasType("CELL")) return PhoneKind::kMobile;
  if (p.HasType("FAX")) return PhoneKind::kFax;
  if (p.HasType("PAGER")) return PhoneKind::kPager;
  if (p.HasType("HOME")) return PhoneKind::kHome;
  if (p.HasType("WORK")) return PhoneKind::kWork;
  return PhoneKind::kVoice;
}

AddressKind KindOfAddress(const VCardProperty& p) {
  if (p.HasType("HOME")) return AddressKind::kHome;
  if (p.HasType("WORK")) return AddressKind::kWork;
  return AddressKind::kAny;
}

ContactAddress AddressOf(const VCardProperty& p) {
  std::vector<std::vector<std::string>> parts = StructuredValue(p.value);
  parts.resize(std::max<std::size_t>(parts.size(), 7));
  ContactAddress address;
  address.po_box = Joined(parts[0], ", ");
  address.extended = Joined(parts[1], ", ");
  address.street = parts[2];  // the street's list values are lines too, as are its line breaks
  address.city = Joined(parts[3], ", ");
  address.region = Joined(parts[4], ", ");
  address.postal_code = Joined(parts[5], ", ");
  address.country = Joined(parts[6], ", ");
  address.kind = KindOfAddress(p);
  address.preference = Preference(p);
  return address;
}

bool TextValue(const VCardProperty& p) {
  for (const std::string& value : p.ParamValues("VALUE")) {
    if (Capitals(value) == "TEXT") return true;
  }
  return false;
}

// The categories of CATEGORIES lines, up to kCategoriesKept.
void AddCategories(std::vector<std::string>& categories, const VCardProperty& p) {
  for (const std::string& part : SplitUnescaped(p.value, ',')) {
    if (categories.size() < kCategoriesKept) categories.push_back(UnescapeText(part));
  }
}

void AddNote(Contact& contact, const VCardProperty& p) {
  if (contact.has_notes) contact.notes += '\n';
  contact.has_notes = true;
  contact.notes += UnescapeText(p.value);
  if (contact.notes.size() > kNoteKept) {
    contact.notes.resize(kNoteKept);
    contact.notes_too_long = true;
  }
}

}  // namespace

void VCardCardBuilder::NotKept(const std::string& name) {
  if (IsAboutTheVCard(name)) return;
  if (not_kept_.size() < kNotKeptNames || not_kept_.count(name) != 0) ++not_kept_[name];
}

void VCardCardBuilder::Add(const VCardProperty& p) {
  const Mapped* mapped = MappedOf(p.name);
  if (mapped == nullptr) {
    NotKept(p.name);
    return;
  }
  if (p.cut) {
    too_long_.push_back(p.line);
    return;
  }
  int& seen = seen_[p.name];
  if (seen >= mapped->kept) {
    NotKept(p.name);
    return;
  }
  ++seen;
  if (p.name == "UID") {
    uid_ = UnescapeText(p.value);
    return;
  }
  if (p.name == "PRODID") {
    own_ = UnescapeText(p.value).rfind(kOwnProductId, 0) == 0;
    return;
  }
  // What a card holds of a note and of the categories is far less than this.
  if (p.name == "NOTE") {
    if (note_bytes_ > kNoteKept) return;
    note_bytes_ += p.value.size() + 1;
  }
  if (p.name == "CATEGORIES" && categories_++ > kCategoriesKept) return;
  kept_.push_back(p);
}

bool VCardCardBuilder::named() const {
  if (own_) return true;
  for (const VCardProperty& p : kept_) {
    if (p.name == "FN" && !Trimmed(UnescapeText(p.value)).empty()) return true;
    if (p.name != "N" && p.name != "ORG") continue;
    for (const std::vector<std::string>& component : StructuredValue(p.value)) {
      for (const std::string& value : component) {
        if (!Trimmed(value).empty()) return true;
      }
    }
  }
  return false;
}

Contact VCardCardBuilder::Foreign(std::map<std::string, int>& not_kept) const {
  Contact contact;
  bool birthday = false, title = false;
  for (const VCardProperty& p : kept_) {
    const std::string& name = p.name;
    if (name == "N") {
      std::vector<std::vector<std::string>> parts = StructuredValue(p.value);
      parts.resize(std::max<std::size_t>(parts.size(), 5));
      contact.family = Joined(parts[0], " ");
      contact.given = Joined(parts[1], " ");
      contact.middle = Joined(parts[2], " ");
      contact.prefix = Joined(parts[3], " ");
      contact.suffix = Joined(parts[4], " ");
    } else if (name == "FN") {
      contact.full_name = Trimmed(UnescapeText(p.value));
    } else if (name == "KIND") {
      const std::string kind = Capitals(Trimmed(UnescapeText(p.value)));
      contact.organization = kind == "ORG" || kind == "GROUP";
    } else if (name == "ORG") {
      for (const std::string& unit : SplitUnescaped(p.value, ';'))
        contact.organization_units.push_back(UnescapeText(unit));
    } else if (name == "ADR") {
      contact.addresses.push_back(AddressOf(p));
    } else if (name == "TEL") {
      // A tel: URI (vCard 4.0) is the number it names.
      std::string number = UnescapeText(p.value);
      if (Capitals(number.substr(0, 4)) == "TEL:") number.erase(0, 4);
      contact.phones.push_back({number, KindOfPhone(p), Preference(p)});
    } else if (name == "EMAIL") {
      contact.emails.push_back(UnescapeText(p.value));
    } else if (name == "URL") {
      contact.web_pages.push_back(UnescapeText(p.value));
    } else if (name == "BDAY" || name == "TITLE") {
      // One of each: a card holds one birthday and one title.
      bool& seen = name == "BDAY" ? birthday : title;
      if (seen) {
        ++not_kept[name];
        continue;
      }
      seen = true;
      (name == "BDAY" ? contact.birthday : contact.title) = UnescapeText(p.value);
    } else if (name == "CATEGORIES") {
      AddCategories(contact.categories, p);
    } else if (name == "NOTE") {
      AddNote(contact, p);
    } else if (name == kCodeProperty) {
      contact.code = UnescapeText(p.value);
    } else if (name == kTagProperty) {
      contact.tagged = Trimmed(UnescapeText(p.value)) == "1";
    }
  }
  return contact;
}

Contact VCardCardBuilder::Own() const {
  using cardfile::CardField;
  // The front's ADR and TEL are marked PREF=1. Our exports from before the
  // back's labelled lines (and before UIDs) wrote no more than one of each,
  // unmarked, and that one is the front's.
  const bool marked = !uid_.empty();
  const auto IsFront = [marked](const VCardProperty& p) { return !marked || Preference(p) == 1; };
  Contact contact;
  std::vector<std::string>& labelled = contact.labelled.emplace();
  std::vector<std::string> names_after;  // the prefix and suffix lines, last
  bool front_phone = false, front_address = false;
  std::string front_country;
  const auto label = [](BackLabel l, std::string_view text) {
    return std::string(LabelText(l)) + ": " + std::string(text);
  };
  for (const VCardProperty& p : kept_) {
    const std::string& name = p.name;
    if (name == "N") {
      std::vector<std::vector<std::string>> parts = StructuredValue(p.value);
      parts.resize(std::max<std::size_t>(parts.size(), 5));
      contact.fields[CardField::LastName] = Joined(parts[0], " ");
      std::vector<std::string> given = parts[1];
      given.insert(given.end(), parts[2].begin(), parts[2].end());
      contact.fields[CardField::FirstName] = Joined(given, " ");
      for (const std::string& prefix : parts[3]) {
        if (!prefix.empty()) names_after.push_back(label(BackLabel::kPrefix, prefix));
      }
      for (const std::string& suffix : parts[4]) {
        if (!suffix.empty()) names_after.push_back(label(BackLabel::kSuffix, suffix));
      }
    } else if (name == "ORG") {
      std::vector<std::string> units;
      for (const std::string& unit : SplitUnescaped(p.value, ';')) units.push_back(UnescapeText(unit));
      contact.fields[CardField::Company] = Joined(units, ", ");
    } else if (name == "ADR" && IsFront(p) && !front_address) {
      front_address = true;
      const ContactAddress address = AddressOf(p);
      std::vector<std::string> lines;
      for (const std::string& street : address.street) {
        const std::vector<std::string> split = Lines(street);
        lines.insert(lines.end(), split.begin(), split.end());
      }
      if (!lines.empty()) contact.fields[CardField::Address1] = lines[0];
      if (lines.size() > 1)
        contact.fields[CardField::Address2] =
            Joined(std::vector<std::string>(lines.begin() + 1, lines.end()), "\n");
      contact.fields[CardField::City] = address.city;
      contact.fields[CardField::State] = address.region;
      contact.fields[CardField::Zip] = address.postal_code;
      front_country = address.country;
    } else if (name == "ADR") {
      // Our export writes a back line's address whole into the street.
      const ContactAddress address = AddressOf(p);
      ContactAddress street;
      street.street = address.street;
      const bool street_only = address.street.size() == 1 && AddressLine(address) == AddressLine(street);
      labelled.push_back(
          label(LabelOfAddress(address.kind), street_only ? address.street[0] : AddressLine(address)));
    } else if (name == "TEL" && IsFront(p) && !front_phone) {
      front_phone = true;
      contact.fields[CardField::Phone] = UnescapeText(p.value);  // see Build
    } else if (name == "TEL") {
      labelled.push_back(label(LabelOfPhone(KindOfPhone(p)), UnescapeText(p.value)));
    } else if (name == "EMAIL") {
      labelled.push_back(label(BackLabel::kEmail, UnescapeText(p.value)));
    } else if (name == "URL") {
      labelled.push_back(label(BackLabel::kWeb, UnescapeText(p.value)));
    } else if (name == "BDAY") {
      const std::string value = UnescapeText(p.value);
      labelled.push_back(label(BackLabel::kBirthday, TextValue(p) ? value : BirthdayText(value)));
    } else if (name == "TITLE") {
      labelled.push_back(label(BackLabel::kTitle, UnescapeText(p.value)));
    } else if (name == "CATEGORIES") {
      AddCategories(contact.categories, p);
    } else if (name == "NOTE") {
      AddNote(contact, p);
    } else if (name == kCodeProperty) {
      contact.code = UnescapeText(p.value);
    } else if (name == kTagProperty) {
      contact.tagged = Trimmed(UnescapeText(p.value)) == "1";
    }
  }
  // The keywords as they were: one CATEGORIES value each, the rest on Note3.
  for (std::size_t i = 0; i < 3 && i < contact.categories.size(); ++i) {
    contact.fields[static_cast<CardField>(static_cast<int>(CardField::Note1) + static_cast<int>(i))] =
        contact.categories[i];
  }
  if (contact.categories.size() > 3) {
    std::vector<std::string> rest(contact.categories.begin() + 2, contact.categories.end());
    contact.fields[CardField::Note3] = Joined(rest, ", ");
  }
  contact.categories.clear();
  if (!front_country.empty()) contact.country_line = label(BackLabel::kCountry, front_country);
  labelled.insert(labelled.end(), names_after.begin(), names_after.end());
  return contact;
}

cardfile::Card VCardCardBuilder::Build(VCardCardNotes& notes) const {
  notes.too_long = too_long_;
  notes.not_kept = not_kept_;
  CardRules rules;
  if (own_) {
    rules.capitals = false;
    rules.fit_phone = false;
    rules.note_as_is = true;
  }
  cardfile::Card card = CardOfContact(own_ ? Own() : Foreign(notes.not_kept), rules, notes);
  // Ten digits are written "(555) 123-4567"; a phone stored so (or cut so)
  // is the ten digits.
  const std::string phone = card.Get(cardfile::CardField::Phone);
  if (own_ && phone.size() == 14 && phone[0] == '(' && phone[4] == ')' && phone[5] == ' ' &&
      phone[9] == '-') {
    const std::string digits = phone.substr(1, 3) + phone.substr(6, 3) + phone.substr(10);
    if (digits.find_first_not_of("0123456789") == std::string::npos)
      card.Set(cardfile::CardField::Phone, digits);
  }
  return card;
}

}  // namespace transfer
