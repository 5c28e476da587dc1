// The single-field searches of the menu entry "Search", A to I: each asks
// for a text in the field of the card it looks in, finds the cards whose
// index entries match it (begin with it, or contain it), optionally keeps
// only the tagged ones and walks the result in Search Mode (search_mode.h).
//
// The name search reads a first and a last name and keeps its cards in
// first-name order; every other member lists its cards in last-name order.
// The phone search asks in a window of its own and looks for the digits
// anywhere in the stored numbers.
#pragma once

#include <string>
#include <string_view>

namespace search {

void SearchByName();
void SearchByCompany();
void SearchByCity();
void SearchByState();
void SearchByZip();
void SearchByCode();
void SearchByKeywords();
void SearchByPhone();
void SearchByAddress();

// The phone search's text with every blank, "(", ")" and "-" taken out.
std::string PhoneDigits(std::string_view typed);

}  // namespace search
