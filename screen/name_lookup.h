// Finding a card by name, as edit and delete by name and the name search do:
// the first and the last name are read in the first-name and last-name
// fields of the front, and the cards whose first name begins with the one
// and whose last name begins with the other are found, in first-name order
// (an empty name matches every card).
#pragma once

#include <string>

#include "storage/record_list.h"

namespace browser {

// Reads the first name at (23,9) and the last name at (23,10), 25
// characters each, upper-cased as typed. False when either prompt ended
// with Esc or the right mouse button.
bool ReadNames(std::string& first, std::string& last);

// The lists of one name lookup; Clear() empties all three.
struct NameMatches {
  storage::RecordList first_names;  // A: first name begins with
  storage::RecordList last_names;   // B: last name begins with
  storage::RecordList both;         // C: A intersected with B, in A's order
  void Clear();
};

void FindByName(const std::string& first, const std::string& last, NameMatches& matches);

// "Sorry, " + first + " " + last + " not found" in the alert colours in the
// window (5,10)-(75,14), with the timed wait.
void ShowNameNotFound(const std::string& first, const std::string& last);

}  // namespace browser
