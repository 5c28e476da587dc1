#include "screen/browser_state.h"

namespace screen {
namespace {

BrowserState g_browser;

}  // namespace

BrowserState& Browser() { return g_browser; }

void ResetBrowserState() { g_browser = BrowserState(); }

void PositionListAt(storage::RecordList& list, std::int32_t record) {
  std::int32_t element = storage::FirstInList(list);
  while (element != 0 && element != record) element = storage::NextInList(list);
}

bool RemoveFromList(storage::RecordList& list, std::int32_t record) {
  if (record == 0) return false;
  // The position usually stands on the card shown already; a bulk tag
  // command leaves it at the end of the list, so look when it does not.
  if (storage::CurrentInList(list) != record) PositionListAt(list, record);
  if (storage::CurrentInList(list) != record) return false;
  storage::DeleteCurrentFromList(list);
  return true;
}

}  // namespace screen
