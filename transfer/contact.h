// A contact as other address books hold it, on its way to a card: what the
// vCard import (vcard_map.h) and the comma-delimited import (import_line.h)
// read, and the one place that decides what goes where on the card.
//
// The front of the card:
//   LastName    the family name, with the name suffix after it when it
//               fits ("SMITH JR."); FirstName the given and middle names,
//               with the name prefix before them when it fits ("DR. JOHN").
//               Without either: the full name, "Last, First" or "First ...
//               Last" (its last word), unless the contact is an
//               organization's or the full name is its company.
//   Company     the organization and its units, joined by ", ".
//   Address1..Zip  the first address by preference (vcard_map.h fills it
//               into the fields; see PutAddress).
//   Phone       the most preferred number that fits (phone_text.h): voice
//               and mobile numbers before fax and pager, then by preference,
//               then in the order given.
//   Note1..3    the categories: the first, the second, the rest joined by
//               ", ".
// Text a comma file's column or our own vCard names a field for directly
// (`fields`) takes that field's place (a Zip as ZipOfPostalCode says).
//
// The back of the card: the card's own notes first, one back line per line
// of a note (a line longer than a back line breaks at its last blank that
// fits), then, as far as the eleven lines reach, one labelled line each, in
// this order:
//   E-mail: ...      every e-mail address
//   Mobile: ...      the numbers the front does not hold, by their kind:
//   Phone (home): ...   mobile, home, work, other, fax, pager; each whole,
//   Phone (work): ...   as it was written
//   Phone: ...
//   Fax: ...
//   Pager: ...
//   Web: ...         every web page
//   Birthday: 1970-01-31   (--01-31 without a year; other text as written)
//   Address (home): 12 Oak St, Springfield, IL 62704, USA   every other
//                    address, its parts joined by ", " ("Address (work):",
//                    or "Address:" without a kind)
//   Country: ...     the front address's country, unless it is the US
//   Title: ...       the title
//   Prefix: ...      a name prefix or suffix that does not fit beside the
//   Suffix: ...      name
// A line longer than a back line, or one for which no back line is left,
// is not kept and is reported by its label. The vCard export reads the
// labelled lines that follow the notes back into their properties
// (vcard_write.h), so a round trip keeps them.
//
// Front fields are in capitals (platform::Cp437Capitals), back lines keep
// their case. Text is UTF-8 and becomes code page 437 by vcard_text.h's
// rules; characters stored as "?" are counted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"

namespace transfer {

// ---- The labels of the back -------------------------------------------------

enum class BackLabel : std::uint8_t {
  kEmail,
  kMobile,
  kPhoneHome,
  kPhoneWork,
  kPhone,
  kFax,
  kPager,
  kWeb,
  kBirthday,
  kAddress,
  kAddressHome,
  kAddressWork,
  kCountry,
  kTitle,
  kPrefix,
  kSuffix,
};

// "E-mail", "Mobile", "Phone (home)", ...
std::string_view LabelText(BackLabel label);

struct LabelledLine {
  BackLabel label;
  std::string text;  // what follows ": ", as the card holds it
};
// The label and text of a back line "Label: text"; nothing for another line.
std::optional<LabelledLine> ReadLabelledLine(std::string_view line);

// ---- The contact --------------------------------------------------------------

enum class PhoneKind : std::uint8_t { kVoice, kMobile, kHome, kWork, kFax, kPager };
enum class AddressKind : std::uint8_t { kAny, kHome, kWork };

// The label of a number or an address of this kind on the back.
BackLabel LabelOfPhone(PhoneKind kind);
BackLabel LabelOfAddress(AddressKind kind);

// Below every PREF=n; the order given decides between equals.
inline constexpr int kNoPreference = 101;

struct ContactPhone {
  std::string number;
  PhoneKind kind = PhoneKind::kVoice;
  int preference = kNoPreference;
};

struct ContactAddress {
  std::vector<std::string> street;  // its lines
  std::string extended, po_box, city, region, postal_code, country;
  AddressKind kind = AddressKind::kAny;
  int preference = kNoPreference;
  bool empty() const;
};

struct Contact {
  std::string family, given, middle, prefix, suffix, full_name;
  bool organization = false;  // an organization's or a group's card: no names from the full name
  std::vector<std::string> organization_units;
  std::string title;
  std::vector<ContactAddress> addresses;
  std::vector<ContactPhone> phones;
  std::vector<std::string> emails, web_pages;
  std::string birthday;
  std::vector<std::string> categories;
  std::string notes;  // lines separated by line breaks
  bool has_notes = false;
  bool notes_too_long = false;  // more was given than the back could hold
  std::optional<std::string> code;
  bool tagged = false;

  // Text given for a field as it is (its capitals and conversion still to
  // come): a comma file's column mapped to it, our own vCard's field.
  std::map<cardfile::CardField, std::string> fields;
  // Labelled lines given as they are, in their order, in place of the ones
  // made from the parts above (our own vCard); and a "Country:" line to
  // stand where the import puts it: after the last address line, else
  // before the title, the prefix and the suffix.
  std::optional<std::vector<std::string>> labelled;
  std::string country_line;
};

// What the making of one card left out or changed.
struct CardNotes {
  std::vector<cardfile::CardField> cut;  // fields cut to their capacity, in field order
  int replaced = 0;                      // characters stored as "?"
  std::map<std::string, int> not_kept;   // what has no place on the card, by name
  void NotKept(const std::string& name, int count = 1);
};

// How the text becomes card text.
struct CardRules {
  bool capitals = true;        // front fields in capitals
  bool keep_controls = false;  // control bytes as bytes (comma files)
  bool fit_phone = true;       // a Phone given in `fields` goes through PhoneForCard
  bool note_as_is = false;     // empty lines at the end of the notes are back lines too
};

// The import card of `contact` (Tag "0" unless tagged).
cardfile::Card CardOfContact(const Contact& contact, const CardRules& rules, CardNotes& notes);

// ---- Parts shared with the export -----------------------------------------------

// "1970-01-31" for 19700131, 1970-01-31 (a time after it dropped),
// 1/31/1970 (month first, as US programs write it); "--01-31" for
// --0131 and --01-31; "" for Outlook's empty 0/0/00; other text trimmed.
std::string BirthdayText(std::string_view text);

// A postal code as Zip holds it: a code of digits and "-" loses the "-"; a
// code too long for the field is cut first, then loses its dashes, so that
// it reads back the same. `cut` says whether it was cut.
std::string ZipOfPostalCode(std::string code, bool& cut);

// The address on one line: street lines, extended address, post office
// box, city, region and postal code (one blank between those two), country
// (unless it is the US), the parts that are there joined by ", ".
std::string AddressLine(const ContactAddress& address);

}  // namespace transfer
