#include "search/tagged_list.h"

#include "cardfile/card_store.h"
#include "screen/card_view.h"
#include "search/search_mode.h"

namespace search {
namespace {

constexpr std::string_view kListing = " Card(s). Listing all Tagged cards";
constexpr std::string_view kNoneTagged = "Sorry, but no cards are Tagged!";

}  // namespace

void ListTagged() {
  cardfile::CardStore& store = cardfile::Store();
  const SearchScope search;
  // The card shown stays in `Card` and on the fresh front.
  screen::CloseCardWindow();
  screen::DrawFront();
  screen::ShowCardFields();

  storage::RecordList tagged;
  cardfile::FindTagged(tagged);
  storage::ClearList(store.search_list);
  cardfile::SortByLastName(tagged, store.search_list);
  storage::ClearList(tagged);

  ShowSearchResult(search, {{20, 10, 60, 14}, std::string(kNoneTagged)}, kListing);
}

}  // namespace search
