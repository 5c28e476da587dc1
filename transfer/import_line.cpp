#include "transfer/import_line.h"

#include <algorithm>
#include <map>

#include "transfer/vcard_text.h"

namespace transfer {
namespace {

using cardfile::CardField;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The parts of a field that holds several values: Google writes " ::: "
// between them, others a comma or a semicolon (`separators`).
std::vector<std::string> Values(std::string_view text, std::string_view separators) {
  std::vector<std::string> values;
  std::string current;
  const auto flush = [&] {
    if (const std::string_view v = Trimmed(current); !v.empty()) values.emplace_back(v);
    current.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 5, " ::: ") == 0) {
      flush();
      i += 4;
    } else if (separators.find(text[i]) != std::string_view::npos) {
      flush();
    } else {
      current += text[i];
    }
  }
  flush();
  return values;
}

// A label as compared: small letters only.
std::string Word(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') out += c;
  }
  return out;
}

PhoneKind KindOfLabel(std::string_view label, int& preference) {
  const std::string word = Word(label);
  if (word.find("fax") != std::string::npos) return PhoneKind::kFax;
  if (word.find("mobile") != std::string::npos || word.find("cell") != std::string::npos)
    return PhoneKind::kMobile;
  if (word.find("pager") != std::string::npos) return PhoneKind::kPager;
  if (word.find("home") != std::string::npos) return PhoneKind::kHome;
  if (word.find("work") != std::string::npos || word.find("business") != std::string::npos)
    return PhoneKind::kWork;
  if (word == "main") preference = 1;
  return PhoneKind::kVoice;
}

AddressKind AddressKindOfLabel(std::string_view label) {
  const std::string word = Word(label);
  if (word.find("home") != std::string::npos) return AddressKind::kHome;
  if (word.find("work") != std::string::npos || word.find("business") != std::string::npos)
    return AddressKind::kWork;
  return AddressKind::kAny;
}

// An empty date as Outlook writes it.
bool IsEmptyDate(std::string_view text) { return text == "0/0/00" || text == "0/0/0000"; }

struct AddressParts {
  std::array<std::string, 3> street;  // Street, Street 2, Street 3
  std::string formatted;
  ContactAddress address;
  bool kind_given = false;
};

}  // namespace

void ClearImportCard(cardfile::Card& card) {
  card.Clear();
  card.Set(CardField::Tag, "0");
}

ImportLineResult ParseImportRecord(const CommaRecord& record, const ImportMapping& mapping, bool utf8,
                                   cardfile::Card& card, CardNotes& notes) {
  ClearImportCard(card);
  ImportLineResult result;
  const std::size_t read = mapping.ColumnsRead();
  const std::size_t present = std::min(record.fields.size(), read);
  if (present < read) {
    std::size_t short_column = present;
    while (mapping.columns[short_column].role == ColumnRole::kNotRead) ++short_column;
    result.aborted = true;
    result.short_column = static_cast<int>(short_column) + 1;
    result.store_card = short_column + 1 == read;
    if (!result.store_card) return result;
  }

  Contact contact;
  std::map<std::uint8_t, AddressParts> addresses;
  std::map<std::uint8_t, std::vector<std::string>> numbered_phones;
  std::map<std::uint8_t, std::string> phone_labels;
  std::string birth_year, birth_month, birth_day;
  const auto note = [&contact](std::string_view text) {
    if (Trimmed(text).empty()) return;
    if (contact.has_notes) contact.notes += '\n';
    contact.notes += text;
    contact.has_notes = true;
  };
  for (std::size_t k = 0; k < present; ++k) {
    const ColumnTarget& target = mapping.columns[k];
    if (target.role == ColumnRole::kNotRead || target.role == ColumnRole::kNotFound ||
        target.role == ColumnRole::kIgnored) {
      continue;
    }
    const std::string text = utf8 ? record.fields[k] : Cp437TextToUtf8(record.fields[k]);
    switch (target.role) {
      case ColumnRole::kField: {
        std::string value = text;
        if (target.field == CardField::Zip) std::erase(value, '-');
        contact.fields[target.field] = value;
        break;
      }
      case ColumnRole::kPhone:
        for (const std::string& number : Values(text, ""))
          contact.phones.push_back({number, target.phone, kNoPreference});
        break;
      case ColumnRole::kPhoneMain:
        for (const std::string& number : Values(text, ""))
          contact.phones.push_back({number, PhoneKind::kVoice, 1});
        break;
      case ColumnRole::kPhoneValue:
        numbered_phones[target.group] = Values(text, "");
        break;
      case ColumnRole::kPhoneLabel:
        phone_labels[target.group] = text;
        break;
      case ColumnRole::kEmail:
        for (const std::string& email : Values(text, ",;")) contact.emails.push_back(email);
        break;
      case ColumnRole::kWeb:
        for (const std::string& web : Values(text, "")) contact.web_pages.push_back(web);
        break;
      case ColumnRole::kBirthday:
        contact.birthday = text;
        break;
      case ColumnRole::kBirthYear:
        birth_year = Trimmed(text);
        break;
      case ColumnRole::kBirthMonth:
        birth_month = Trimmed(text);
        break;
      case ColumnRole::kBirthDayOfMonth:
        birth_day = Trimmed(text);
        break;
      case ColumnRole::kTitle:
        contact.title = text;
        break;
      case ColumnRole::kNotes:
        note(text);
        break;
      case ColumnRole::kCategories:
        for (const std::string& category : Values(text, ",;")) {
          if (category.rfind("* ", 0) != 0) contact.categories.push_back(category);  // Google's own groups
        }
        break;
      case ColumnRole::kFullName:
        contact.full_name = text;
        break;
      case ColumnRole::kFamilyName:
        contact.family = text;
        break;
      case ColumnRole::kGivenName:
        contact.given = text;
        break;
      case ColumnRole::kMiddleName:
        contact.middle = text;
        break;
      case ColumnRole::kNamePrefix:
        contact.prefix = text;
        break;
      case ColumnRole::kNameSuffix:
        contact.suffix = text;
        break;
      case ColumnRole::kOrganization:
        contact.organization_units.resize(std::max<std::size_t>(contact.organization_units.size(), 1));
        contact.organization_units[0] = text;
        break;
      case ColumnRole::kDepartment:
        contact.organization_units.resize(2);
        contact.organization_units[1] = text;
        break;
      case ColumnRole::kAddressPart: {
        AddressParts& parts = addresses[target.group];
        if (target.address != AddressKind::kAny) parts.address.kind = target.address;
        switch (target.part) {
          case AddressPart::kStreet:
            parts.street[0] = text;
            break;
          case AddressPart::kStreet2:
            parts.street[1] = text;
            break;
          case AddressPart::kStreet3:
            parts.street[2] = text;
            break;
          case AddressPart::kPoBox:
            parts.address.po_box = text;
            break;
          case AddressPart::kExtended:
            parts.address.extended = text;
            break;
          case AddressPart::kCity:
            parts.address.city = text;
            break;
          case AddressPart::kRegion:
            parts.address.region = text;
            break;
          case AddressPart::kPostalCode:
            parts.address.postal_code = text;
            break;
          case AddressPart::kCountry:
            parts.address.country = text;
            break;
          case AddressPart::kFormatted:
            parts.formatted = text;
            break;
        }
        break;
      }
      case ColumnRole::kAddressLabel: {
        AddressParts& parts = addresses[target.group];
        parts.address.kind = AddressKindOfLabel(text);
        break;
      }
      case ColumnRole::kNotKept:
        if (!Trimmed(text).empty() && !IsEmptyDate(Trimmed(text))) {
          notes.NotKept(k < mapping.names.size() && !mapping.names[k].empty()
                            ? mapping.names[k]
                            : "Column " + std::to_string(k + 1));
        }
        break;
      case ColumnRole::kNotRead:
      case ColumnRole::kNotFound:
      case ColumnRole::kIgnored:
        break;
    }
  }
  for (const auto& [group, numbers] : numbered_phones) {
    int preference = kNoPreference;
    const PhoneKind kind = KindOfLabel(phone_labels[group], preference);
    for (const std::string& number : numbers) contact.phones.push_back({number, kind, preference});
  }
  for (auto& [group, parts] : addresses) {
    for (const std::string& line : parts.street) {
      if (!Trimmed(line).empty()) parts.address.street.push_back(line);
    }
    if (parts.address.empty() && !Trimmed(parts.formatted).empty())
      parts.address.street.push_back(parts.formatted);
    if (!parts.address.empty()) contact.addresses.push_back(parts.address);
  }
  if (!birth_month.empty() && !birth_day.empty()) {
    const auto two = [](const std::string& digits) { return digits.size() == 1 ? "0" + digits : digits; };
    contact.birthday =
        (birth_year.empty() ? "-" : birth_year) + "-" + two(birth_month) + "-" + two(birth_day);
  }
  CardRules rules;
  rules.keep_controls = true;
  card = CardOfContact(contact, rules, notes);
  return result;
}

}  // namespace transfer
