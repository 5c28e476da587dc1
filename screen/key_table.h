// Key tables: each mode of the browser keeps its key commands as a table of
// key and command, one line a key (Browse Mode in browser/browse_keys.cpp,
// Search Mode in search/search_keys.cpp, the keys both share in
// card_actions.cpp). A key that is not in a table is left to the next one.
#pragma once

#include <cstddef>

namespace screen {

template <typename Command>
struct KeyCommand {
  int key;
  Command command;
};

// The command of `key` in the table; null when the table has none.
template <typename Command, std::size_t N>
constexpr Command FindKeyCommand(const KeyCommand<Command> (&table)[N], int key) {
  for (const KeyCommand<Command>& entry : table) {
    if (entry.key == key) return entry.command;
  }
  return nullptr;
}

// True when no key stands twice in the table, where the second entry could
// never run; for a static_assert beside each table.
template <typename Command, std::size_t N>
constexpr bool EachKeyOnce(const KeyCommand<Command> (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (table[i].key == table[j].key) return false;
    }
  }
  return true;
}

}  // namespace screen
