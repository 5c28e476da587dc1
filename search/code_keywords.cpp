#include "search/code_keywords.h"

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "screen/card_view.h"
#include "screen/main_screen.h"
#include "search/search_mode.h"
#include "storage/btree_index.h"
#include "storage/list_sets.h"

namespace search {
namespace {

using cardfile::CardIndex;

constexpr std::string_view kPrompt = "Enter the Search Strings to recall: ";
constexpr std::string_view kListing = " Card(s).  Listing by Combination Search";
constexpr std::string_view kNotFound = "Sorry, your search string was not found!";

}  // namespace

void SearchCodeKeywords() {
  cardfile::CardStore& store = cardfile::Store();
  const SearchScope search;
  screen::ShowEmptyFront();
  screen::WriteRowSixPrompt(kPrompt);

  std::string code;
  std::string keywords;
  // The code field, then the first keyword line.
  if (!ReadSearchText(56, 10, 1, code) || !ReadSearchText(23, 17, 47, keywords)) return;

  storage::RecordList code_list;
  storage::RecordList result;
  storage::MatchKeysAt(IndexName(CardIndex::Code), code, 1, code_list);
  if (keywords.empty()) {
    storage::CopyList(code_list, result);
  } else {
    // Only the first keyword line is looked in.
    storage::RecordList keyword_list;
    storage::MatchKeys(IndexName(CardIndex::Notes1), keywords, storage::MatchMode::kContains, keyword_list);
    storage::IntersectLists(code_list, keyword_list, result);
    storage::ClearList(keyword_list);
  }
  storage::ClearList(code_list);

  const TagLimit limit = AskTagLimit();
  if (limit != TagLimit::kCancelled) {
    storage::RecordList limited;
    storage::ClearList(store.search_list);
    cardfile::SortByLastName(LimitToTagged(limit, result, limited), store.search_list);
    storage::ClearList(limited);
  }
  storage::ClearList(result);

  if (limit != TagLimit::kCancelled)
    ShowSearchResult(search, {{5, 10, 75, 14}, std::string(kNotFound)}, kListing);
}

}  // namespace search
