/*
 * Decides what each column of a comma-delimited file means. A header name is reduced to letters
 * and digits, looked up in a table built on first use, then tried as a numbered name, and the
 * resulting target says which role, address group or phone kind the column has. MappingOfHeader
 * applies this to a whole first line and also judges whether that line is a header;
 * AutomaticMapping serves files in the export's own column order. Targets can also be turned into
 * one-byte codes and back, with loss, and into readable names.
 */
#include "transfer/import_columns.h"

#include <algorithm>
#include <charconv>

#include "transfer/export_line.h"

namespace transfer {
namespace {

using cardfile::CardField;

// A name as compared: small letters and digits only.
std::string Normal(std::string_view name) {
  // Everything else is dropped, so "E-mail 1 - Value" becomes "email1value", and "Job Title" and
  // "job_title" compare equal. A name without a single ASCII letter or digit becomes empty and
  // matches nothing.
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

ColumnTarget Role(ColumnRole role) {
  ColumnTarget t;
  t.role = role;
  return t;
}
ColumnTarget Field(CardField field) {
  ColumnTarget t = Role(ColumnRole::kField);
  t.field = field;
  return t;
}
ColumnTarget Phone(PhoneKind kind) {
  ColumnTarget t = Role(ColumnRole::kPhone);
  t.phone = kind;
  return t;
}
// The group ties the parts of one address together: columns with the same group number belong to
// the same address.
ColumnTarget Address(std::uint8_t group, AddressKind kind, AddressPart part) {
  ColumnTarget t = Role(ColumnRole::kAddressPart);
  t.group = group;
  t.address = kind;
  t.part = part;
  return t;
}

struct Known {
  std::string_view name;  // normal form
  ColumnTarget target;
};

// Address groups of the names without a number: 1 business or work, 2
// home, 3 other, 4 an address without a kind (abook's, our own).
constexpr std::uint8_t kWorkGroup = 1, kHomeGroup = 2, kOtherGroup = 3, kPlainGroup = 4;
// Google's numbered groups start here.
constexpr std::uint8_t kNumberedGroups = 10;

// Built once, on the first call, and shared afterwards. Names must be entered in normal form,
// small letters and digits only, because KnownTarget compares them with the output of Normal; an
// entry such as "e-mail" could never match.
const std::vector<Known>& KnownNames() {
  static const std::vector<Known> known = [] {
    std::vector<Known> k = {
        // Names.
        {"firstname", Role(ColumnRole::kGivenName)},
        {"givenname", Role(ColumnRole::kGivenName)},
        {"middlename", Role(ColumnRole::kMiddleName)},
        {"additionalname", Role(ColumnRole::kMiddleName)},
        {"additional", Role(ColumnRole::kMiddleName)},
        {"lastname", Role(ColumnRole::kFamilyName)},
        {"familyname", Role(ColumnRole::kFamilyName)},
        {"surname", Role(ColumnRole::kFamilyName)},
        {"nameprefix", Role(ColumnRole::kNamePrefix)},
        {"prefix", Role(ColumnRole::kNamePrefix)},
        {"namesuffix", Role(ColumnRole::kNameSuffix)},
        {"suffix", Role(ColumnRole::kNameSuffix)},
        {"name", Role(ColumnRole::kFullName)},
        {"fullname", Role(ColumnRole::kFullName)},
        {"displayname", Role(ColumnRole::kFullName)},
        {"formattedname", Role(ColumnRole::kFullName)},
        // The company and the title.
        {"company", Role(ColumnRole::kOrganization)},
        {"organization", Role(ColumnRole::kOrganization)},
        {"organisation", Role(ColumnRole::kOrganization)},
        {"organizations", Role(ColumnRole::kOrganization)},
        {"organisations", Role(ColumnRole::kOrganization)},
        {"organizationname", Role(ColumnRole::kOrganization)},
        {"organization1name", Role(ColumnRole::kOrganization)},
        {"department", Role(ColumnRole::kDepartment)},
        {"organizationdepartment", Role(ColumnRole::kDepartment)},
        {"organization1department", Role(ColumnRole::kDepartment)},
        {"jobtitle", Role(ColumnRole::kTitle)},
        {"title", Role(ColumnRole::kTitle)},
        {"titles", Role(ColumnRole::kTitle)},
        {"organizationtitle", Role(ColumnRole::kTitle)},
        {"organization1title", Role(ColumnRole::kTitle)},
        // E-mail and the web.
        {"email", Role(ColumnRole::kEmail)},
        {"emails", Role(ColumnRole::kEmail)},
        {"emailaddress", Role(ColumnRole::kEmail)},
        {"email2address", Role(ColumnRole::kEmail)},
        {"email3address", Role(ColumnRole::kEmail)},
        {"primaryemail", Role(ColumnRole::kEmail)},
        {"secondaryemail", Role(ColumnRole::kEmail)},
        {"emailtype", Role(ColumnRole::kIgnored)},
        {"email2type", Role(ColumnRole::kIgnored)},
        {"email3type", Role(ColumnRole::kIgnored)},
        {"emaildisplayname", Role(ColumnRole::kIgnored)},
        {"email2displayname", Role(ColumnRole::kIgnored)},
        {"email3displayname", Role(ColumnRole::kIgnored)},
        {"webpage", Role(ColumnRole::kWeb)},
        {"webpage1", Role(ColumnRole::kWeb)},
        {"webpage2", Role(ColumnRole::kWeb)},
        {"webpages", Role(ColumnRole::kWeb)},
        {"website", Role(ColumnRole::kWeb)},
        {"url", Role(ColumnRole::kWeb)},
        {"homepage", Role(ColumnRole::kWeb)},
        // Dates, notes, keywords.
        {"birthday", Role(ColumnRole::kBirthday)},
        {"bday", Role(ColumnRole::kBirthday)},
        {"birthdate", Role(ColumnRole::kBirthday)},
        {"dateofbirth", Role(ColumnRole::kBirthday)},
        {"birthyear", Role(ColumnRole::kBirthYear)},
        {"birthmonth", Role(ColumnRole::kBirthMonth)},
        {"notes", Role(ColumnRole::kNotes)},
        {"note", Role(ColumnRole::kNotes)},
        {"categories", Role(ColumnRole::kCategories)},
        {"labels", Role(ColumnRole::kCategories)},
        {"groupmembership", Role(ColumnRole::kCategories)},
        {"groups", Role(ColumnRole::kCategories)},
        // Phones.
        {"phone", Phone(PhoneKind::kVoice)},
        {"phonenumbers", Phone(PhoneKind::kVoice)},
        {"telephone", Phone(PhoneKind::kVoice)},
        {"otherphone", Phone(PhoneKind::kVoice)},
        {"carphone", Phone(PhoneKind::kVoice)},
        {"assistantsphone", Phone(PhoneKind::kVoice)},
        {"callback", Phone(PhoneKind::kVoice)},
        {"isdn", Phone(PhoneKind::kVoice)},
        {"radiophone", Phone(PhoneKind::kVoice)},
        {"telex", Phone(PhoneKind::kVoice)},
        {"ttytddphone", Phone(PhoneKind::kVoice)},
        {"primaryphone", Role(ColumnRole::kPhoneMain)},
        {"homephone", Phone(PhoneKind::kHome)},
        {"homephone2", Phone(PhoneKind::kHome)},
        {"businessphone", Phone(PhoneKind::kWork)},
        {"businessphone2", Phone(PhoneKind::kWork)},
        {"companymainphone", Phone(PhoneKind::kWork)},
        {"workphone", Phone(PhoneKind::kWork)},
        {"mobilephone", Phone(PhoneKind::kMobile)},
        {"mobile", Phone(PhoneKind::kMobile)},
        {"mobilenumber", Phone(PhoneKind::kMobile)},
        {"cellphone", Phone(PhoneKind::kMobile)},
        {"fax", Phone(PhoneKind::kFax)},
        {"faxnumber", Phone(PhoneKind::kFax)},
        {"businessfax", Phone(PhoneKind::kFax)},
        {"homefax", Phone(PhoneKind::kFax)},
        {"otherfax", Phone(PhoneKind::kFax)},
        {"pager", Phone(PhoneKind::kPager)},
        {"pagernumber", Phone(PhoneKind::kPager)},
        // Our own field names (the mapping dialog's list).
        {"note1", Field(CardField::Note1)},
        {"note2", Field(CardField::Note2)},
        {"note3", Field(CardField::Note3)},
        {"code", Field(CardField::Code)},
        // Outlook's and other programs' description of other columns.
        {"fileas", Role(ColumnRole::kIgnored)},
        {"initials", Role(ColumnRole::kIgnored)},
        {"gender", Role(ColumnRole::kIgnored)},
        {"sensitivity", Role(ColumnRole::kIgnored)},
        {"priority", Role(ColumnRole::kIgnored)},
        {"private", Role(ColumnRole::kIgnored)},
    };
    // Addresses without a number.
    const struct {
      std::string_view name;
      AddressPart part;
    } plain[] = {
        {"address", AddressPart::kStreet},     {"address1", AddressPart::kStreet},
        {"street", AddressPart::kStreet},      {"address2", AddressPart::kStreet2},
        {"city", AddressPart::kCity},          {"state", AddressPart::kRegion},
        {"region", AddressPart::kRegion},      {"zip", AddressPart::kPostalCode},
        {"zipcode", AddressPart::kPostalCode}, {"postalcode", AddressPart::kPostalCode},
        {"country", AddressPart::kCountry},    {"postaddresses", AddressPart::kFormatted},
    };
    // One shared group, so "City" and "Zip" of a plain file describe the same address.
    for (const auto& p : plain) k.push_back({p.name, Address(kPlainGroup, AddressKind::kAny, p.part)});
    // Outlook's "Business Street" ... and Thunderbird's "Work Address" ...
    const struct {
      std::string_view word;
      std::uint8_t group;
      AddressKind kind;
    } groups[] = {{"business", kWorkGroup, AddressKind::kWork},
                  {"work", kWorkGroup, AddressKind::kWork},
                  {"home", kHomeGroup, AddressKind::kHome},
                  {"other", kOtherGroup, AddressKind::kAny}};
    const struct {
      std::string_view word;
      AddressPart part;
    } parts[] = {
        {"street", AddressPart::kStreet},      {"street2", AddressPart::kStreet2},
        {"street3", AddressPart::kStreet3},    {"address", AddressPart::kStreet},
        {"address2", AddressPart::kStreet2},   {"city", AddressPart::kCity},
        {"state", AddressPart::kRegion},       {"postalcode", AddressPart::kPostalCode},
        {"zipcode", AddressPart::kPostalCode}, {"countryregion", AddressPart::kCountry},
        {"country", AddressPart::kCountry},    {"addresspobox", AddressPart::kPoBox},
    };
    static std::vector<std::string> names;  // the names the views below point into
    // Room for all 4 * 12 = 48 names up front. Without it a growing vector would move its strings,
    // and views already stored in the table could point to freed memory. The vector is static
    // because the table outlives this lambda.
    names.reserve(std::size(groups) * std::size(parts));
    // Each word is joined with each part: "business" and "countryregion" give
    // "businesscountryregion", which is what Normal makes of "Business Country/Region".
    for (const auto& g : groups) {
      for (const auto& p : parts) {
        names.push_back(std::string(g.word) + std::string(p.word));
        k.push_back({names.back(), Address(g.group, g.kind, p.part)});
      }
    }
    return k;
  }();
  return known;
}

// Google's numbered names: "<word> <n> - <what>".
std::optional<ColumnTarget> Numbered(const std::string& name) {
  // The name arrives in normal form, so "Phone 2 - Value" is "phone2value": word "phone", n = 2,
  // rest "value", group 12.
  const struct {
    std::string_view word;
  } words[] = {{"email"}, {"phone"}, {"address"}, {"website"}, {"organization"}};
  for (const auto& w : words) {
    if (name.compare(0, w.word.size(), w.word) != 0) continue;
    std::size_t at = w.word.size();
    int n = 0;
    const auto [end, error] = std::from_chars(name.data() + at, name.data() + name.size(), n);
    // A name without digits right after the word, such as "emailvalue", or with a number too large
    // for an int goes on to the next word. The limit of 200 keeps the group within its byte: 10 +
    // 200 = 210.
    if (error != std::errc() || n < 1 || n > 200) continue;
    // `end` points into `name`, whose text ends with a null character, so this takes the remainder
    // up to the end; it would not work on a string_view.
    const std::string what(end);
    const auto group = static_cast<std::uint8_t>(std::min(kNumberedGroups + n, 255));
    if (w.word == "email") {
      if (what == "value") return Role(ColumnRole::kEmail);
      return Role(ColumnRole::kIgnored);  // its type or label
    }
    if (w.word == "website") {
      if (what == "value") return Role(ColumnRole::kWeb);
      return Role(ColumnRole::kIgnored);
    }
    if (w.word == "phone") {
      ColumnTarget t = Role(what == "value" ? ColumnRole::kPhoneValue : ColumnRole::kPhoneLabel);
      // An unknown ending leaves the column unrecognised, which MappingOfHeader turns into
      // kNotKept; for e-mail and web columns the other endings are ignored instead.
      if (what != "value" && what != "label" && what != "type") return std::nullopt;
      // Value and label columns of one number get the same group, so that they can be matched
      // whatever their order in the file.
      t.group = group;
      return t;
    }
    if (w.word == "organization") {
      if (what == "name") return Role(ColumnRole::kOrganization);
      if (what == "title") return Role(ColumnRole::kTitle);
      if (what == "department") return Role(ColumnRole::kDepartment);
      return Role(ColumnRole::kIgnored);
    }
    const struct {
      std::string_view what;
      AddressPart part;
    } parts[] = {{"street", AddressPart::kStreet},
                 {"city", AddressPart::kCity},
                 {"pobox", AddressPart::kPoBox},
                 {"region", AddressPart::kRegion},
                 {"postalcode", AddressPart::kPostalCode},
                 {"country", AddressPart::kCountry},
                 {"extendedaddress", AddressPart::kExtended},
                 {"formatted", AddressPart::kFormatted}};
    for (const auto& p : parts) {
      // The kind stays open here; the address's label column, below, carries the same group.
      if (what == p.what) return Address(group, AddressKind::kAny, p.part);
    }
    if (what == "label" || what == "type") {
      ColumnTarget t = Role(ColumnRole::kAddressLabel);
      t.group = group;
      return t;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Exact names go first, because the numbered reading of some would be wrong: "email2address" is an
// e-mail column in the table, but Numbered sees word "email", n = 2 and the ending "address", and
// would ignore it.
std::optional<ColumnTarget> KnownTarget(const std::string& normal) {
  for (const Known& k : KnownNames()) {
    if (k.name == normal) return k.target;
  }
  if (std::optional<ColumnTarget> numbered = Numbered(normal)) return numbered;
  // Phonetic and Yomi spellings of names describe names the file holds anyway.
  if (normal.find("yomi") != std::string::npos || normal.compare(0, 8, "phonetic") == 0)
    return Role(ColumnRole::kIgnored);
  return std::nullopt;
}

// The roles that make a first line believable as a header. A phone, an address or a middle name
// alone does not count.
bool NamesSomeone(ColumnRole role) {
  return role == ColumnRole::kGivenName || role == ColumnRole::kFamilyName || role == ColumnRole::kFullName ||
         role == ColumnRole::kOrganization || role == ColumnRole::kEmail;
}

std::string_view PhoneKindName(PhoneKind kind) {
  switch (kind) {
    case PhoneKind::kMobile:
      return "Mobile";
    case PhoneKind::kHome:
      return "Phone (home)";
    case PhoneKind::kWork:
      return "Phone (work)";
    case PhoneKind::kFax:
      return "Fax";
    case PhoneKind::kPager:
      return "Pager";
    case PhoneKind::kVoice:
      break;
  }
  return "Phone";
}

// The names are indexed by the value of the enumerator, so their order and number must follow
// AddressPart; a part beyond the tenth would read outside the array.
std::string_view PartName(AddressPart part) {
  constexpr std::array<std::string_view, 10> kNames = {
      "Street", "Street 2", "Street 3",    "PO box",  "Extended address",
      "City",   "Region",   "Postal code", "Country", "Whole address"};
  return kNames[static_cast<std::size_t>(part)];
}

}  // namespace

// Counts up to the last column whose role is not kNotRead: for the targets field, not read,
// e-mail, not read the result is 3. Gaps in the middle are included, and so are ignored and
// not-kept columns. The result is 0 when there is no such column.
std::size_t ImportMapping::ColumnsRead() const {
  // Runs from the size down to 1 and looks at k - 1, because an unsigned index counting down past
  // 0 would wrap around.
  for (std::size_t k = columns.size(); k > 0; --k) {
    if (columns[k - 1].role != ColumnRole::kNotRead) return k;
  }
  return 0;
}

// Codes 1 to 13 are the card fields in export column order, so 9 is Phone; 14 to 22 are the roles
// below. A code that is not listed comes out as kNotRead.
ColumnTarget TargetOfCode(std::uint8_t code) {
  if (code >= 1 && code <= kLineColumns) return Field(kLineColumnFields[code - 1]);
  switch (code) {
    case 14:
      return Role(ColumnRole::kEmail);
    case 15:
      return Phone(PhoneKind::kMobile);
    case 16:
      return Phone(PhoneKind::kHome);
    case 17:
      return Phone(PhoneKind::kWork);
    case 18:
      return Phone(PhoneKind::kFax);
    case 19:
      return Role(ColumnRole::kWeb);
    case 20:
      return Role(ColumnRole::kBirthday);
    case 21:
      return Role(ColumnRole::kTitle);
    case 22:
      return Role(ColumnRole::kNotes);
    case kNotFoundCode:
      return Role(ColumnRole::kNotFound);
    default:
      return Role(ColumnRole::kNotRead);
  }
}

// The reverse of TargetOfCode for codes 1 to 22 and kNotFoundCode, but lossy for targets made from
// a header: a middle name becomes code 2, which reads back as the whole FirstName field. A mapping
// that must keep its detail cannot pass through codes.
std::uint8_t CodeOfTarget(const ColumnTarget& t) {
  const auto field_code = [](CardField field) {
    // Column index k is code k + 1: Zip, at index 7, has code 8. A field outside the 13 columns
    // has no code.
    for (int k = 0; k < kLineColumns; ++k) {
      if (kLineColumnFields[k] == field) return static_cast<std::uint8_t>(k + 1);
    }
    return kNotFoundCode;
  };
  switch (t.role) {
    case ColumnRole::kField:
      return field_code(t.field);
    case ColumnRole::kFamilyName:
    case ColumnRole::kFullName:
      return field_code(CardField::LastName);
    case ColumnRole::kGivenName:
    case ColumnRole::kMiddleName:
    case ColumnRole::kNamePrefix:
      return field_code(CardField::FirstName);
    case ColumnRole::kNameSuffix:
      return field_code(CardField::LastName);
    case ColumnRole::kOrganization:
    case ColumnRole::kDepartment:
      return field_code(CardField::Company);
    // Categories fill Note1 to Note3 in turn; the code names the first of them, 10.
    case ColumnRole::kCategories:
      return field_code(CardField::Note1);
    case ColumnRole::kEmail:
      return 14;
    case ColumnRole::kPhone:
      switch (t.phone) {
        case PhoneKind::kMobile:
          return 15;
        case PhoneKind::kHome:
          return 16;
        case PhoneKind::kWork:
          return 17;
        case PhoneKind::kFax:
          return 18;
        // Voice and pager numbers have no code of their own and share Phone, 9.
        default:
          return field_code(CardField::Phone);
      }
    case ColumnRole::kPhoneMain:
    case ColumnRole::kPhoneValue:
      return field_code(CardField::Phone);
    case ColumnRole::kWeb:
      return 19;
    // Year, month and day columns share the code of the whole birthday, so which part a column
    // held is lost.
    case ColumnRole::kBirthday:
    case ColumnRole::kBirthYear:
    case ColumnRole::kBirthMonth:
    case ColumnRole::kBirthDayOfMonth:
      return 20;
    case ColumnRole::kTitle:
      return 21;
    case ColumnRole::kNotes:
      return 22;
    case ColumnRole::kAddressPart:
      switch (t.part) {
        case AddressPart::kStreet:
        case AddressPart::kFormatted:
          return field_code(CardField::Address1);
        case AddressPart::kStreet2:
        case AddressPart::kStreet3:
        case AddressPart::kPoBox:
        case AddressPart::kExtended:
          return field_code(CardField::Address2);
        case AddressPart::kCity:
          return field_code(CardField::City);
        case AddressPart::kRegion:
          return field_code(CardField::State);
        case AddressPart::kPostalCode:
          return field_code(CardField::Zip);
        // None of the 13 columns holds a country.
        case AddressPart::kCountry:
          return kNotFoundCode;
      }
      break;
    default:
      break;
  }
  return kNotFoundCode;
}

std::string TargetName(const ColumnTarget& t) {
  // Turns a group back into the number the header showed: group 12 minus 10 prints "2".
  const auto group = [&t](std::uint8_t offset) { return std::to_string(t.group - offset); };
  switch (t.role) {
    case ColumnRole::kNotRead:
      return "not read";
    case ColumnRole::kNotFound:
      return "Not found";
    case ColumnRole::kField:
      // Relies on the field being one of the 13 columns, as in the targets made by the functions
      // here: codes 1 to 13 give indexes 0 to 12.
      return std::string(kImportFieldNames[CodeOfTarget(t) - 1]);
    case ColumnRole::kPhone:
      return std::string(PhoneKindName(t.phone));
    case ColumnRole::kPhoneMain:
      return "Phone (first choice)";
    case ColumnRole::kPhoneValue:
      return "Phone " + group(kNumberedGroups) + " (of its label)";
    case ColumnRole::kPhoneLabel:
      return "Label of phone " + group(kNumberedGroups);
    case ColumnRole::kEmail:
      return "E-mail";
    case ColumnRole::kWeb:
      return "Web";
    case ColumnRole::kBirthday:
      return "Birthday";
    case ColumnRole::kBirthYear:
      return "Birthday (year)";
    case ColumnRole::kBirthMonth:
      return "Birthday (month)";
    case ColumnRole::kBirthDayOfMonth:
      return "Birthday (day)";
    case ColumnRole::kTitle:
      return "Title";
    case ColumnRole::kNotes:
      return "Back side";
    case ColumnRole::kCategories:
      return "Keywords";
    case ColumnRole::kFullName:
      return "Name (first and last)";
    case ColumnRole::kFamilyName:
      return "Last Name";
    case ColumnRole::kGivenName:
      return "First Name";
    case ColumnRole::kMiddleName:
      return "Middle name";
    case ColumnRole::kNamePrefix:
      return "Name prefix";
    case ColumnRole::kNameSuffix:
      return "Name suffix";
    case ColumnRole::kOrganization:
      return "Company";
    case ColumnRole::kDepartment:
      return "Department";
    case ColumnRole::kAddressPart: {
      const std::string kind = t.address == AddressKind::kHome   ? " (home)"
                               : t.address == AddressKind::kWork ? " (work)"
                                                                 : "";
      // Groups below 10 carry no number in their header, so they show only the kind: "Address
      // (work): City", against "Address 2: City" for group 12. The "other" group has no kind and
      // reads like a plain address.
      const std::string which = t.group >= kNumberedGroups ? " " + group(kNumberedGroups) : "";
      return "Address" + which + kind + ": " + std::string(PartName(t.part));
    }
    case ColumnRole::kAddressLabel:
      return "Label of address " + group(kNumberedGroups);
    case ColumnRole::kIgnored:
      return "not read (it describes another column)";
    case ColumnRole::kNotKept:
      return "not kept";
  }
  return "not read";
}

// Matches ExportLine column for column, since both walk kLineColumnFields; a change of that array
// moves export and import together.
ImportMapping AutomaticMapping() {
  ImportMapping mapping;
  for (CardField field : kLineColumnFields) mapping.columns.push_back(Field(field));
  return mapping;
}

// Gives nothing when the line does not look like a header, so the caller can tell the two cases
// apart. Otherwise `columns` has one target per name, at the same position.
std::optional<ImportMapping> MappingOfHeader(const std::vector<std::string>& names) {
  ImportMapping mapping;
  mapping.header = true;
  mapping.names = names;
  int known = 0;
  bool someone = false, job_title = false, birth_year = false;
  std::vector<std::string> normal;
  for (const std::string& name : names) normal.push_back(Normal(name));
  // A separate pass, because the meaning of "title" and "birthday" depends on a column that may
  // stand further right.
  for (const std::string& n : normal) {
    job_title = job_title || n == "jobtitle";
    birth_year = birth_year || n == "birthyear";
  }
  for (const std::string& n : normal) {
    std::optional<ColumnTarget> target = KnownTarget(n);
    // Outlook's Title, beside its Job Title, is the name prefix (Mr., Dr.);
    // Thunderbird's Birth Day, beside Birth Year, the day of the month.
    if (n == "title" && job_title) target = Role(ColumnRole::kNamePrefix);
    if (n == "birthday" && birth_year) target = Role(ColumnRole::kBirthDayOfMonth);
    if (target) {
      // Ignored columns count as known too: recognising them is evidence of a header.
      ++known;
      someone = someone || NamesSomeone(target->role);
      mapping.columns.push_back(*target);
    } else {
      // An unknown name still takes its place, since skipping it would shift the targets of the
      // columns after it.
      mapping.columns.push_back(Role(ColumnRole::kNotKept));
    }
  }
  // Two known names are needed, one of them naming someone: "Name, Phone" passes; "City, State"
  // fails for want of a person, "Name" alone for want of a second known column, and a data row
  // such as "Smith, John" has no known name.
  if (known < 2 || !someone) return std::nullopt;
  return mapping;
}

}  // namespace transfer
