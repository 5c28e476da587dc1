#include "transfer/vcard_write.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "cardfile/card_format.h"
#include "rizo3/version.h"
#include "transfer/contact.h"
#include "transfer/vcard_names.h"
#include "transfer/vcard_syntax.h"
#include "transfer/vcard_text.h"

namespace transfer {
namespace {

using cardfile::CardField;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Card text as escaped UTF-8.
std::string Escaped(std::string_view text) { return EscapeText(CardToUtf8(text)); }
std::string Value(const cardfile::Card& card, CardField field) { return Escaped(card.Get(field)); }

// The fields up to the last one that is not empty, each escaped, joined by
// `between`.
std::string UpToLastUsed(const cardfile::Card& card, const std::vector<CardField>& fields,
                         std::string_view between) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (card.Length(fields[i]) > 0) used = i + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < used; ++i) {
    if (i > 0) out += between;
    out += Value(card, fields[i]);
  }
  return out;
}

std::string PhoneText(const std::string& phone) {
  if (phone.size() == 10 && AllDigits(phone)) {
    return "(" + phone.substr(0, 3) + ") " + phone.substr(3, 3) + "-" + phone.substr(6);
  }
  return phone;
}

// BDAY in vCard 4.0's date form for the dates the import writes.
std::string BirthdayProperty(const std::string& text) {
  const bool full = text.size() == 10 && text[4] == '-' && text[7] == '-' && AllDigits(text.substr(0, 4)) &&
                    AllDigits(text.substr(5, 2)) && AllDigits(text.substr(8));
  const bool no_year = text.size() == 7 && text.compare(0, 2, "--") == 0 && text[4] == '-' &&
                       AllDigits(text.substr(2, 2)) && AllDigits(text.substr(5));
  if (full) return "BDAY:" + text.substr(0, 4) + text.substr(5, 2) + text.substr(8);
  if (no_year) return "BDAY:--" + text.substr(2, 2) + text.substr(5);
  return "BDAY;VALUE=text:" + Escaped(text);
}

// The property of a labelled back line; nothing for the prefix and the
// suffix, which go into N, and the country, which goes into the front's
// ADR.
std::optional<std::string> PropertyOf(const LabelledLine& line) {
  const std::string value = Escaped(line.text);
  switch (line.label) {
    case BackLabel::kEmail:
      return "EMAIL:" + value;
    case BackLabel::kMobile:
      return "TEL;TYPE=cell:" + value;
    case BackLabel::kPhoneHome:
      return "TEL;TYPE=home,voice:" + value;
    case BackLabel::kPhoneWork:
      return "TEL;TYPE=work,voice:" + value;
    case BackLabel::kPhone:
      return "TEL;TYPE=voice:" + value;
    case BackLabel::kFax:
      return "TEL;TYPE=fax:" + value;
    case BackLabel::kPager:
      return "TEL;TYPE=pager:" + value;
    case BackLabel::kWeb:
      return "URL:" + value;
    case BackLabel::kBirthday:
      return BirthdayProperty(line.text);
    case BackLabel::kAddress:
      return "ADR:;;" + value + ";;;;";
    case BackLabel::kAddressHome:
      return "ADR;TYPE=home:;;" + value + ";;;;";
    case BackLabel::kAddressWork:
      return "ADR;TYPE=work:;;" + value + ";;;;";
    case BackLabel::kTitle:
      return "TITLE:" + value;
    case BackLabel::kCountry:
    case BackLabel::kPrefix:
    case BackLabel::kSuffix:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::string VCardOf(const cardfile::Card& card, std::string_view uid) {
  std::string out;
  const auto line = [&out](std::string_view text) { out += FoldLine(text); };
  const auto present = [&card](CardField field) { return card.Length(field) > 0; };

  // The back: its notes, then the labelled lines that end it.
  std::vector<std::string> back;
  for (int i = 1; i <= cardfile::kBackLineCount; ++i) back.push_back(card.Get(cardfile::BackLines(i)));
  std::size_t end = back.size();
  while (end > 0 && back[end - 1].empty()) --end;
  std::size_t notes_end = end;
  while (notes_end > 0 && ReadLabelledLine(back[notes_end - 1])) --notes_end;
  std::vector<LabelledLine> labelled;
  std::vector<std::string> prefixes, suffixes;
  std::optional<std::string> country;
  for (std::size_t i = notes_end; i < end; ++i) {
    LabelledLine read = *ReadLabelledLine(back[i]);
    if (read.label == BackLabel::kPrefix) prefixes.push_back(Escaped(read.text));
    if (read.label == BackLabel::kSuffix) suffixes.push_back(Escaped(read.text));
    if (read.label == BackLabel::kCountry && !country) country = Escaped(read.text);
    labelled.push_back(std::move(read));
  }
  const auto list = [](const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values) text += (text.empty() ? "" : ",") + v;
    return text;
  };

  line("BEGIN:VCARD");
  line("VERSION:4.0");
  line("PRODID:" + std::string(kOwnProductId) + "Cardello " + std::string(rizo3::kVersion) + "//EN");
  if (!uid.empty()) line("UID:" + EscapeText(uid));

  std::string full_name = card.Get(CardField::FirstName);
  if (present(CardField::FirstName) && present(CardField::LastName)) full_name += ' ';
  full_name += card.Get(CardField::LastName);
  if (full_name.empty()) full_name = card.Get(CardField::Company);
  line("FN:" + Escaped(full_name));
  line("N:" + Value(card, CardField::LastName) + ";" + Value(card, CardField::FirstName) + ";;" +
       list(prefixes) + ";" + list(suffixes));
  if (present(CardField::Company)) line("ORG:" + Value(card, CardField::Company));

  const std::string keywords =
      UpToLastUsed(card, {CardField::Note1, CardField::Note2, CardField::Note3}, ",");
  if (!keywords.empty()) line("CATEGORIES:" + keywords);

  if (notes_end > 0) {
    std::string note;
    for (std::size_t i = 0; i < notes_end; ++i) note += (i > 0 ? "\\n" : "") + Escaped(back[i]);
    line("NOTE:" + note);
  }
  for (const LabelledLine& l : labelled) {
    if (const std::optional<std::string> property = PropertyOf(l)) line(*property);
  }
  // The front's address and phone come after the back's: a reader that
  // keeps one address and one phone of each kind keeps the last it reads.
  const bool address = present(CardField::Address1) || present(CardField::Address2) ||
                       present(CardField::City) || present(CardField::State) || present(CardField::Zip);
  if (address || country) {
    std::string street = Value(card, CardField::Address1);
    if (present(CardField::Address2)) street += "\\n" + Value(card, CardField::Address2);
    cardfile::Card zip = card;
    // A dash fits in a ZIP+4 of nine digits; a tenth digit would be cut.
    if (AllDigits(card.Get(CardField::Zip)) &&
        card.Length(CardField::Zip) < cardfile::FieldCapacity(CardField::Zip)) {
      cardfile::FormatZip(zip);
    }
    line("ADR;PREF=1:;;" + street + ";" + Value(card, CardField::City) + ";" + Value(card, CardField::State) +
         ";" + Value(zip, CardField::Zip) + ";" + country.value_or(""));
  }
  if (present(CardField::Phone)) {
    const std::string_view where = present(CardField::Company) ? "work" : "home";
    line("TEL;TYPE=voice," + std::string(where) +
         ";PREF=1:" + Escaped(PhoneText(card.Get(CardField::Phone))));
  }
  if (present(CardField::Code)) line(std::string(kCodeProperty) + ":" + Value(card, CardField::Code));
  if (card.Get(CardField::Tag) == "1") line(std::string(kTagProperty) + ":1");
  line("END:VCARD");
  return out;
}

}  // namespace transfer
