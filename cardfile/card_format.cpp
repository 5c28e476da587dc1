#include "cardfile/card_format.h"

#include <algorithm>
#include <string>

namespace cardfile {
namespace {

// Inserts c before the 1-based position, appending when the position lies
// past the end, and cuts the field to its capacity.
void InsertAt(Card& card, CardField field, char c, std::size_t position) {
  std::string text = card.Get(field);
  text.insert(std::min(position - 1, text.size()), 1, c);
  card.Set(field, text);
}

}  // namespace

bool IsPresent(std::string_view text) {
  // std::string_view compares through char_traits<char>, which orders bytes
  // as unsigned values, so bytes above 127 count as greater than a blank.
  return text > std::string_view(" ");
}

bool IsPresent(const Card& card, CardField field) { return IsPresent(card.Get(field)); }

bool IsInternationalPhone(std::string_view phone) { return !phone.empty() && phone.front() == '+'; }

void FormatZip(Card& card) {
  const std::string zip = card.Get(CardField::Zip);
  if (zip.size() > 5 && zip[5] != '-') InsertAt(card, CardField::Zip, '-', 6);
}

void FormatPhone(Card& card) {
  if (!IsPresent(card, CardField::Phone) || IsInternationalPhone(card.Get(CardField::Phone))) return;
  InsertAt(card, CardField::Phone, '(', 1);
  InsertAt(card, CardField::Phone, ')', 5);
  InsertAt(card, CardField::Phone, '-', 9);
}

}  // namespace cardfile
