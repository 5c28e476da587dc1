// The whole-number entry: an optional prompt text and an entry field of a
// given number of digits, accepting a value from min to max. Only digits (and
// "-" when min is below 0) can be typed; the caller's value, when it is in
// the range, stands in the field at the start and the first digit typed
// before any other key replaces it (Backspace or Del first clear it). An end key other than Esc and the right
// mouse button checks the text: a whole number within the range is stored and
// the entry ends; anything else shows the range message centred on row 25
// with the error beep, and the entry goes on (the next key puts row 25 back).
// Esc and the right mouse button end it and leave the value as it was.
// Colours and end keys are those of Prompts(), as for the string entry.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace console {

constexpr int kRangeMessageRow = 25;

struct NumberEntry {
  int col = 1;
  int row = 1;
  std::string_view prompt = {};  // may be empty
  int digits = 3;                // the field's width
  long min = 1;
  long max = 999;
  const std::bitset<1024>* end_keys = nullptr;  // nullptr: Prompts().end_keys
};

// "Please enter a number from <min> to <max>".
std::string RangeMessage(long min, long max);

// Returns the key that ended the entry.
int EditNumber(const NumberEntry& entry, long& value);

}  // namespace console
