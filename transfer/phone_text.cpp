#include "transfer/phone_text.h"

#include <algorithm>

#include "cardfile/card.h"

namespace transfer {
namespace {

constexpr std::size_t kUsDigits = 10;

bool IsMark(char c) { return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/'; }

// "(555)123-45678": eleven stored digits as FormatPhone writes them into the
// export, which reads back as it always has.
bool IsExportedElevenDigits(std::string_view text) {
  if (text.size() != 14 || text[0] != '(' || text[4] != ')' || text[8] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 0 && i != 4 && i != 8 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

bool StartsWithTel(std::string_view text) {
  if (text.size() < 4) return false;
  const std::string_view scheme = text.substr(0, 4);
  return (scheme[0] == 't' || scheme[0] == 'T') && (scheme[1] == 'e' || scheme[1] == 'E') &&
         (scheme[2] == 'l' || scheme[2] == 'L') && scheme[3] == ':';
}

}  // namespace

std::optional<std::string> PhoneForCard(std::string_view number) {
  while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
  while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.remove_suffix(1);
  if (StartsWithTel(number)) number.remove_prefix(4);
  if (IsExportedElevenDigits(number)) {
    return std::string(number.substr(1, 3)) + std::string(number.substr(5, 3)) +
           std::string(number.substr(9));
  }
  std::string digits;
  bool plus = false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+' && digits.empty() && !plus) {
      plus = true;
    } else if (!IsMark(c)) {
      return std::nullopt;  // letters, an extension, a URI's parameters
    }
  }
  if (digits.empty()) return plus ? std::nullopt : std::optional<std::string>(std::string());
  // Ten digits are a US number whatever they begin with: what the entry
  // mask stores, and what our export writes back.
  if (!plus && digits.size() == kUsDigits) return digits;
  const bool international = plus || (digits.size() > 2 && digits.compare(0, 2, "00") == 0);
  if (international && !plus) digits.erase(0, 2);
  if (digits.size() == kUsDigits + 1 && digits.front() == '1') return digits.substr(1);  // the US
  if (!international) {
    if (digits.size() <= kUsDigits) return digits;
    return std::nullopt;
  }
  if (digits.empty() || digits.size() + 1 > cardfile::FieldCapacity(cardfile::CardField::Phone))
    return std::nullopt;
  return "+" + digits;
}

}  // namespace transfer
