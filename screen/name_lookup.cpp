#include "screen/name_lookup.h"

#include "cardfile/card.h"
#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "storage/btree_index.h"
#include "storage/list_sets.h"

namespace browser {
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

void NameMatches::Clear() {
  storage::ClearList(first_names);
  storage::ClearList(last_names);
  storage::ClearList(both);
}

void FindByName(const std::string& first, const std::string& last, NameMatches& matches) {
  matches.Clear();
  storage::MatchKeysAt(IndexName(cardfile::CardIndex::FName), first, 1, matches.first_names);
  storage::MatchKeysAt(IndexName(cardfile::CardIndex::LName), last, 1, matches.last_names);
  storage::IntersectLists(matches.first_names, matches.last_names, matches.both);
}

void ShowNameNotFound(const std::string& first, const std::string& last) {
  const std::string text = "Sorry, " + first + " " + last + " not found";
  ShowTimedMessage({5, 10, 75, 14}, Colours().alert, {{12, text}});
}

}  // namespace browser
