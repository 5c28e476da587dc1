#include "transfer/vcard_write.h"

#include <algorithm>
#include <vector>

#include "cardfile/card_format.h"
#include "rizo3/version.h"
#include "transfer/vcard_names.h"
#include "transfer/vcard_syntax.h"
#include "transfer/vcard_text.h"

namespace transfer {
namespace {

using cardfile::CardField;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field as escaped UTF-8.
std::string Value(const cardfile::Card& card, CardField field) {
  return EscapeText(CardToUtf8(card.Get(field)));
}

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

}  // namespace

std::string VCardOf(const cardfile::Card& card) {
  std::string out;
  const auto line = [&out](std::string_view text) { out += FoldLine(text); };
  const auto present = [&card](CardField field) { return card.Length(field) > 0; };

  line("BEGIN:VCARD");
  line("VERSION:4.0");
  line("PRODID:-//Cardello//Cardello " + std::string(rizo3::kVersion) + "//EN");

  std::string full_name = card.Get(CardField::FirstName);
  if (present(CardField::FirstName) && present(CardField::LastName)) full_name += ' ';
  full_name += card.Get(CardField::LastName);
  if (full_name.empty()) full_name = card.Get(CardField::Company);
  line("FN:" + EscapeText(CardToUtf8(full_name)));
  line("N:" + Value(card, CardField::LastName) + ";" + Value(card, CardField::FirstName) + ";;;");
  if (present(CardField::Company)) line("ORG:" + Value(card, CardField::Company));

  const bool address = present(CardField::Address1) || present(CardField::Address2) ||
                       present(CardField::City) || present(CardField::State) || present(CardField::Zip);
  if (address) {
    std::string street = Value(card, CardField::Address1);
    if (present(CardField::Address2)) street += "\\n" + Value(card, CardField::Address2);
    cardfile::Card zip = card;
    // A dash fits in a ZIP+4 of nine digits; a tenth digit would be cut.
    if (AllDigits(card.Get(CardField::Zip)) &&
        card.Length(CardField::Zip) < cardfile::FieldCapacity(CardField::Zip)) {
      cardfile::FormatZip(zip);
    }
    line("ADR:;;" + street + ";" + Value(card, CardField::City) + ";" + Value(card, CardField::State) + ";" +
         Value(zip, CardField::Zip) + ";");
  }
  if (present(CardField::Phone)) {
    line("TEL;TYPE=voice:" + EscapeText(CardToUtf8(PhoneText(card.Get(CardField::Phone)))));
  }
  const std::string keywords =
      UpToLastUsed(card, {CardField::Note1, CardField::Note2, CardField::Note3}, ",");
  if (!keywords.empty()) line("CATEGORIES:" + keywords);

  std::vector<CardField> back;
  for (int i = 1; i <= cardfile::kBackLineCount; ++i) back.push_back(cardfile::BackLines(i));
  const std::string note = UpToLastUsed(card, back, "\\n");
  if (!note.empty()) line("NOTE:" + note);
  if (present(CardField::Code)) line(std::string(kCodeProperty) + ":" + Value(card, CardField::Code));
  if (card.Get(CardField::Tag) == "1") line(std::string(kTagProperty) + ":1");
  line("END:VCARD");
  return out;
}

}  // namespace transfer
