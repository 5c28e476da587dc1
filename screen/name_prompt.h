// The screen side of finding a card by name (cardfile/name_query.h): the
// first and the last name read in the first-name and last-name fields of the
// front, and the window that says no card has them.
#pragma once

#include <string>

namespace screen {

// Reads the first name at (23,9) and the last name at (23,10), 25
// characters each, upper-cased as typed. False when either prompt ended
// with Esc or the right mouse button.
bool ReadNames(std::string& first, std::string& last);

// "Sorry, " + first + " " + last + " not found" in the alert colours in the
// window (5,10)-(75,14), with the timed wait.
void ShowNameNotFound(const std::string& first, const std::string& last);

}  // namespace screen
