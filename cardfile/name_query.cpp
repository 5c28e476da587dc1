#include "cardfile/name_query.h"

#include "cardfile/card.h"
#include "storage/btree_index.h"
#include "storage/list_sets.h"

namespace cardfile {

void NameMatches::Clear() {
  storage::ClearList(first_names);
  storage::ClearList(last_names);
  storage::ClearList(both);
}

void FindByName(const std::string& first, const std::string& last, NameMatches& matches) {
  matches.Clear();
  storage::MatchKeysAt(IndexName(CardIndex::FName), first, 1, matches.first_names);
  storage::MatchKeysAt(IndexName(CardIndex::LName), last, 1, matches.last_names);
  storage::IntersectLists(matches.first_names, matches.last_names, matches.both);
}

}  // namespace cardfile
