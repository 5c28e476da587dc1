// Finding cards by name, as edit and delete by name and the name search do:
// the cards whose first name begins with one text and whose last name
// begins with another, in first-name order. An empty text matches every
// card.
#pragma once

#include <string>

#include "storage/record_list.h"

namespace cardfile {

// The lists of one name lookup; Clear() empties all three.
struct NameMatches {
  storage::RecordList first_names;  // A: first name begins with
  storage::RecordList last_names;   // B: last name begins with
  storage::RecordList both;         // C: A intersected with B, in A's order
  void Clear();
};

// `matches` is emptied first; the answer is matches.both.
void FindByName(const std::string& first, const std::string& last, NameMatches& matches);

}  // namespace cardfile
