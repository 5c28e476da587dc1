// What each column of a comma-delimited file holds: the mapping the import
// reads a file's records with.
//
// A column is not read (kNotRead), read and thrown away ("Not found"), one
// of the card's thirteen front fields as it is, or a part of the contact
// the card is made of (contact.h): a phone of some kind, an e-mail address,
// a web page, the birthday, the title, the notes, a part of a name or of an
// address. A file written by our export has no first line of names: the
// automatic conversion reads its thirteen columns in the export's order.
//
// A first line of column names is recognised by the names that Google
// Contacts, Outlook, Thunderbird, abook and khard give their columns (and
// our own field names), compared without regard to case, blanks and
// punctuation: "E-mail 1 - Value", "e_mail1value" and "EMAIL 1 VALUE" are
// one name. Numbered groups belong together: Google's "Phone 2 - Label"
// says what kind of number "Phone 2 - Value" is, and "Address 1 - City"
// goes with "Address 1 - Street"; Outlook's "Business ..." and "Home ..."
// columns, Thunderbird's "Work ..." and "Home ..." make one address each.
// A line is a header when at least two of its names are known and one of
// them is a name, a company or an e-mail column. Columns of other names
// are not read; what they hold is reported as not kept, by their name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"
#include "transfer/contact.h"

namespace transfer {

enum class ColumnRole : std::uint8_t {
  kNotRead,
  kNotFound,    // read and thrown away
  kField,       // a front field as it is (`field`)
  kPhone,       // a number of kind `phone`
  kPhoneMain,   // the number to put on the front first (Outlook's Primary Phone)
  kPhoneValue,  // a number whose kind the label column of its group says
  kPhoneLabel,
  kEmail,
  kWeb,
  kBirthday,
  kBirthYear,
  kBirthMonth,
  kBirthDayOfMonth,
  kTitle,
  kNotes,
  kCategories,
  kFullName,
  kFamilyName,
  kGivenName,
  kMiddleName,
  kNamePrefix,
  kNameSuffix,
  kOrganization,
  kDepartment,
  kAddressPart,   // `part` of the address of its group
  kAddressLabel,  // says the kind of the address of its group
  kIgnored,       // what describes another column (an e-mail's type): not reported
  kNotKept,       // a column of a name not known: reported when it holds text
};

enum class AddressPart : std::uint8_t {
  kStreet,
  kStreet2,
  kStreet3,
  kPoBox,
  kExtended,
  kCity,
  kRegion,
  kPostalCode,
  kCountry,
  kFormatted,  // the whole address, used when its parts are empty
};

struct ColumnTarget {
  ColumnRole role = ColumnRole::kNotRead;
  cardfile::CardField field = cardfile::CardField::LastName;  // kField
  PhoneKind phone = PhoneKind::kVoice;                        // kPhone
  AddressPart part = AddressPart::kStreet;                    // kAddressPart
  AddressKind address = AddressKind::kAny;                    // kAddressPart: the group's kind
  std::uint8_t group = 0;                                     // phones and addresses that belong together
  bool operator==(const ColumnTarget&) const = default;
};

struct ImportMapping {
  std::vector<ColumnTarget> columns;  // column k (from 0); none past the end: not read
  bool header = false;                // the first record names the columns and is no card
  std::vector<std::string> names;     // the header's names (UTF-8), when there is one

  // The column past the last one read (0 when none is read).
  std::size_t ColumnsRead() const;
};

// ---- The mapping dialog's field-name list --------------------------------------

// Field codes: entry i of the list has code i + 1.
inline constexpr std::array<std::string_view, 24> kImportFieldNames = {
    "Last Name", "First Name", "Company", "Address 1",    "Address 2",    "City",
    "State",     "Zip code",   "Phone #", "Note 1",       "Note 2",       "Note 3",
    "Code",      "E-mail",     "Mobile",  "Phone (home)", "Phone (work)", "Fax",
    "Web",       "Birthday",   "Title",   "Back side",    "Not found",    "Start Conversion",
};
inline constexpr std::uint8_t kNotFoundCode = 23;
inline constexpr std::uint8_t kStartConversionCode = 24;

// The target of a field code (1..23).
ColumnTarget TargetOfCode(std::uint8_t code);
// The entry that stands for a target in the list: its own, or the nearest
// (a header's "Home City" is "City"); "Not found" for what is not read.
std::uint8_t CodeOfTarget(const ColumnTarget& target);
// What a target is, for the mapping `cardtool import` prints: the list's
// entry, or a fuller name ("Address 2 (home): City", "Phone 1 (by its
// label)").
std::string TargetName(const ColumnTarget& target);

// ---- Mappings ---------------------------------------------------------------------

// The automatic conversion: column k has field code k, the export's order.
ImportMapping AutomaticMapping();

// The mapping a first line of column names gives; nothing when it is no
// header (see above).
std::optional<ImportMapping> MappingOfHeader(const std::vector<std::string>& names);

}  // namespace transfer
