#include "console/list_choice.h"

#include <algorithm>

#include "console/prompt_settings.h"
#include "console/screen_write.h"

namespace console {
namespace {

ChoiceResult RunList(int col, int row, std::string_view prompt, const std::vector<std::string>& entries,
                     int highlighted, const ChoiceKeySet& exit_keys) {
  std::size_t width = 0;
  for (const std::string& entry : entries) width = std::max(width, entry.size());
  const int list_col = col + static_cast<int>(prompt.size());
  const auto draw = [&](int current) {
    const PromptSettings& settings = Prompts();
    WriteText(col, row, prompt, settings.prompt_attr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string shown = entries[i];
      shown.resize(width, ' ');
      const bool lit = static_cast<int>(i) + 1 == current;
      WriteText(list_col, row + static_cast<int>(i), shown,
                lit ? settings.highlight_attr : settings.prompt_attr);
    }
  };
  const auto at = [&](const platform::ScreenPlace& place) {
    const int index = place.row - row + 1;
    const bool on_entry = place.col >= list_col && place.col < list_col + static_cast<int>(width);
    return on_entry && index >= 1 && index <= static_cast<int>(entries.size()) ? index : 0;
  };
  return ReadChoice(
      static_cast<int>(entries.size()), highlighted, exit_keys, draw, [](int) { return 0; }, at);
}

}  // namespace

ChoiceResult ListChoice(int col, int row, std::string_view prompt, const std::vector<std::string>& entries,
                        int highlighted) {
  return RunList(col, row, prompt, entries, highlighted, Prompts().end_keys);
}

ChoiceResult ListChoice(int col, int row, std::string_view prompt, const std::vector<std::string>& entries,
                        int highlighted, std::initializer_list<int> exit_keys) {
  return RunList(col, row, prompt, entries, highlighted, ChoiceKeys(exit_keys));
}

}  // namespace console
