// The string entry: an optional prompt text and, right after it, an entry
// field of a given capacity, upper-casing what is typed or not, with the
// caller's value as the text to edit. It ends on the end keys of Prompts()
// (or a set of the caller's) and reports the key that ended it; Esc and the
// right mouse button leave the caller's value as it was, every other end key
// stores the text. The prompt text is in Prompts().prompt_attr, the field in
// Prompts().input_attr.
//
// RunEntry is the loop under this and the number entry: one field editor,
// edited until an end key.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/field_editor.h"

namespace console {

struct StringEntry {
  int col = 1;
  int row = 1;
  std::string_view prompt = {};  // may be empty
  int capacity = 1;
  // Columns the field takes on the screen; 0 (or the capacity or more): one
  // for each character. Fewer: the text scrolls inside the field.
  int width = 0;
  bool upper_case = true;                       // turn a..z into capitals as typed
  const std::bitset<1024>* end_keys = nullptr;  // nullptr: Prompts().end_keys
};

// Shows the prompt and the field at entry.col + the prompt's length and edits
// `value` (upper-cased first when the entry upper-cases). Returns the end key.
int EditString(const StringEntry& entry, std::string& value);

// Sees each key before the entry does; false refuses a key that is not an
// end key (the form beep).
using EntryKeyFilter = std::function<bool(int key)>;

// Edits until a key of `end_keys` comes and returns it. Keys the editor does
// not take beep; mouse moves are ignored. The cursor is put back afterwards.
int RunEntry(FieldEditor& editor, std::uint8_t attr, const std::bitset<1024>& end_keys,
             const EntryKeyFilter& filter = {});

}  // namespace console
