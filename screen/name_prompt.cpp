#include "screen/name_prompt.h"

#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "screen/colours.h"
#include "screen/message_window.h"

namespace screen {
namespace {

constexpr int kNameCapacity = 25;

bool ReadName(int row, std::string& name) {
  console::StringEntry entry;
  entry.col = 23;
  entry.row = row;
  entry.capacity = kNameCapacity;
  entry.upper_case = true;
  return !console::IsCancelKey(console::EditString(entry, name));
}

}  // namespace

bool ReadNames(std::string& first, std::string& last) { return ReadName(9, first) && ReadName(10, last); }

void ShowNameNotFound(const std::string& first, const std::string& last) {
  const std::string text = "Sorry, " + first + " " + last + " not found";
  ShowTimedMessage({5, 10, 75, 14}, Colours().alert, {{12, text}});
}

}  // namespace screen
