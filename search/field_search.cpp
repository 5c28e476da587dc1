#include "search/field_search.h"

#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/name_query.h"
#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "console/window_stack.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/main_screen.h"
#include "screen/message_window.h"
#include "screen/name_prompt.h"
#include "search/search_mode.h"
#include "storage/btree_index.h"
#include "storage/list_sets.h"

namespace search {
namespace {

using cardfile::CardIndex;
using screen::WindowArea;

// How a member reads its text.
enum class Reading {
  kField,  // one string prompt in the card field it looks in
  kNames,  // the first and the last name in their fields
  kPhone,  // the phone window
};

// One member of the family.
struct FieldSearch {
  std::string_view prompt;  // centred on row 6
  Reading reading;
  int col, row, capacity;          // where a kField member reads
  std::vector<CardIndex> indexes;  // a card matching in several is listed once
  storage::MatchMode mode;         // kBeginsWith or kContains
  std::string_view listing;        // the mode line after the count ...
  bool listing_names_text;         // ... followed by the text
  WindowArea not_found_area;
  std::string_view sorry_head;  // not found: head + text + tail
  std::string_view sorry_tail;
};

// The names are read and looked up as edit and delete by name do (cardfile/name_query.h).
const FieldSearch kName{"Enter the name to recall: ",
                        Reading::kNames,
                        0,
                        0,
                        0,
                        {},
                        storage::MatchMode::kBeginsWith,
                        " Card(s).  Listing by Name ",
                        false,
                        {5, 10, 75, 14},
                        "Sorry, ",
                        " not found"};
const FieldSearch kCompany{"Enter the Company name to recall: ",
                           Reading::kField,
                           23,
                           11,
                           35,
                           {CardIndex::Company},
                           storage::MatchMode::kContains,
                           " Card(s).  Listing by Company ",
                           false,
                           {10, 10, 70, 14},
                           "Sorry, ",
                           " was not found!"};
const FieldSearch kCity{"Enter the City to recall: ",
                        Reading::kField,
                        23,
                        15,
                        20,
                        {CardIndex::City},
                        storage::MatchMode::kBeginsWith,
                        " Card(s).  Listing by City of ",
                        true,
                        {10, 10, 70, 14},
                        "Sorry, ",
                        " was not found!"};
const FieldSearch kState{"Enter the State to recall: ",
                         Reading::kField,
                         50,
                         15,
                         2,
                         {CardIndex::State},
                         storage::MatchMode::kBeginsWith,
                         " Card(s).  Listing by State of ",
                         true,
                         {20, 10, 60, 14},
                         "Sorry, ",
                         " was not found!"};
const FieldSearch kZip{"Enter the Zip Code to recall: ",
                       Reading::kField,
                       60,
                       15,
                       5,
                       {CardIndex::ZipCode},
                       storage::MatchMode::kBeginsWith,
                       " Card(s).  Listing by Zip ",
                       true,
                       {20, 10, 60, 14},
                       "Sorry, ",
                       " was not found!"};
const FieldSearch kCode{"Enter the Code to recall: ",
                        Reading::kField,
                        56,
                        10,
                        1,
                        {CardIndex::Code},
                        storage::MatchMode::kBeginsWith,
                        " Card(s).  Listing by Code ",
                        true,
                        {20, 10, 60, 14},
                        "Sorry, ",
                        " was not found!"};
const FieldSearch kKeywords{"Enter Keyword(s) to recall: ",
                            Reading::kField,
                            23,
                            17,
                            47,
                            {CardIndex::Notes1, CardIndex::Notes2, CardIndex::Notes3},
                            storage::MatchMode::kContains,
                            " Card(s).  Listing by Keywords",
                            false,
                            {8, 10, 72, 14},
                            "",
                            " not found!"};
// The phone window reads as much as the field holds, brackets, blanks and
// dashes included, since they are dropped only afterwards.
const FieldSearch kPhone{"Phone Number Search: ",
                         Reading::kPhone,
                         0,
                         0,
                         cardfile::FieldCapacity(cardfile::CardField::Phone),
                         {CardIndex::Phone},
                         storage::MatchMode::kContains,
                         " Card(s).  Listing by Phone Number: ",
                         true,
                         {8, 10, 72, 14},
                         "Phone Number # ",
                         " not found!"};
const FieldSearch kAddress{"Enter Address to recall: ",
                           Reading::kField,
                           23,
                           13,
                           35,
                           {CardIndex::Addr1, CardIndex::Addr2},
                           storage::MatchMode::kContains,
                           " Card(s).  Listing by Address",
                           false,
                           {8, 10, 72, 14},
                           "",
                           " not found!"};

constexpr std::string_view kPhoneHint = "Numbers Only!  No spaces, (), or - .";
constexpr std::string_view kPhonePrompt = "Enter the number to recall: ";

// The phone window: the number is read there, not upper-cased, and the
// blanks, brackets and dashes typed with it are dropped.
bool ReadPhone(std::string& text) {
  const screen::MessageWindow window({15, 9, 65, 13}, screen::Colours().dialog, {{12, kPhoneHint}});
  console::StringEntry entry;
  entry.col = 20;
  entry.row = 10;
  entry.prompt = kPhonePrompt;
  entry.capacity = kPhone.capacity;
  entry.upper_case = false;
  const int key = console::EditString(entry, text);
  text = PhoneDigits(text);
  return !console::IsCancelKey(key);
}

// `matches` := the cards whose entry in one of the member's indexes matches
// `text`, each card once.
void FindMatches(const FieldSearch& member, const std::string& text, storage::RecordList& matches) {
  storage::RecordList one;
  storage::RecordList both;
  storage::MatchKeys(IndexName(member.indexes.front()), text, member.mode, matches);
  for (std::size_t i = 1; i < member.indexes.size(); ++i) {
    storage::ClearList(one);
    storage::MatchKeys(IndexName(member.indexes[i]), text, member.mode, one);
    storage::ClearList(both);
    storage::UnionLists(matches, one, both);
    storage::ClearList(matches);
    matches = std::move(both);  // the variable takes over the spill file
    both = storage::RecordList();
  }
  storage::ClearList(one);
}

void RunFieldSearch(const FieldSearch& member) {
  cardfile::CardStore& store = cardfile::Store();
  const SearchScope search;
  if (member.reading == Reading::kPhone) {
    // The card window and the side shown stay as they are.
    store.card.Clear();
  } else {
    screen::ShowEmptyFront();
  }
  screen::WriteRowSixPrompt(member.prompt);

  std::string text;
  std::string first;
  std::string last;
  bool read = false;
  switch (member.reading) {
    case Reading::kField:
      read = ReadSearchText(member.col, member.row, member.capacity, text);
      break;
    case Reading::kNames:
      read = screen::ReadNames(first, last);
      break;
    case Reading::kPhone:
      read = ReadPhone(text);
      break;
  }
  if (!read) return;

  cardfile::NameMatches names;
  storage::RecordList matches;
  if (member.reading == Reading::kNames) {
    cardfile::FindByName(first, last, names);
    text = first + " " + last;
  } else {
    FindMatches(member, text, matches);
  }

  const TagLimit limit = AskTagLimit();
  if (limit != TagLimit::kCancelled) {
    const storage::RecordList& found = member.reading == Reading::kNames ? names.both : matches;
    storage::RecordList limited;
    const storage::RecordList& result = LimitToTagged(limit, found, limited);
    storage::ClearList(store.search_list);
    if (member.reading == Reading::kNames) {
      // The name search keeps the first-name order of its matches.
      storage::CopyList(result, store.search_list);
    } else {
      cardfile::SortByLastName(result, store.search_list);
    }
    storage::ClearList(limited);
  }
  names.Clear();
  storage::ClearList(matches);

  if (limit != TagLimit::kCancelled) {
    std::string listing(member.listing);
    if (member.listing_names_text) listing += text;
    ShowSearchResult(
        search,
        {member.not_found_area, std::string(member.sorry_head) + text + std::string(member.sorry_tail)},
        listing);
  }
}

}  // namespace

std::string PhoneDigits(std::string_view typed) {
  std::string digits;
  for (char c : typed) {
    if (c != ' ' && c != '(' && c != ')' && c != '-') digits += c;
  }
  return digits;
}

void SearchByName() { RunFieldSearch(kName); }
void SearchByCompany() { RunFieldSearch(kCompany); }
void SearchByCity() { RunFieldSearch(kCity); }
void SearchByState() { RunFieldSearch(kState); }
void SearchByZip() { RunFieldSearch(kZip); }
void SearchByCode() { RunFieldSearch(kCode); }
void SearchByKeywords() { RunFieldSearch(kKeywords); }
void SearchByPhone() { RunFieldSearch(kPhone); }
void SearchByAddress() { RunFieldSearch(kAddress); }

}  // namespace search
