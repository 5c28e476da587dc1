#include "console/number_prompt.h"

#include <charconv>

#include "console/beeps.h"
#include "console/field_editor.h"
#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "console/string_prompt.h"
#include "console/window_stack.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace console {
namespace {

constexpr std::string_view kRangeMessageStart = "Please enter a number from ";

// The whole number the text spells, if it spells one.
bool ParseWhole(const std::string& text, long& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, out);
  return !text.empty() && error == std::errc() && end == last;
}

}  // namespace

std::string RangeMessage(long min, long max) {
  return std::string(kRangeMessageStart) + std::to_string(min) + " to " + std::to_string(max);
}

int EditNumber(const NumberEntry& entry, long& value) {
  const PromptSettings& settings = Prompts();
  WriteText(entry.col, entry.row, entry.prompt, settings.prompt_attr);
  const std::string mask(static_cast<std::size_t>(entry.digits > 0 ? entry.digits : 0), '#');
  const std::string preset = value >= entry.min && value <= entry.max ? std::to_string(value) : std::string();
  FieldEditor editor = MakeEditor(entry.col + static_cast<int>(entry.prompt.size()), entry.row, mask,
                                  preset.size() <= mask.size() ? preset : std::string());

  bool fresh = !editor.text.empty();  // the preset, not yet touched
  bool message_shown = false;
  const EntryKeyFilter filter = [&](int key) {
    if (message_shown) {
      CloseWindow();
      message_shown = false;
    }
    const int byte = platform::keys::TypedByte(key);
    if (byte < 0) {
      // Deleting the preset deletes all of it, as typing over it does.
      if (fresh && (key == platform::keys::kBackspace || key == platform::keys::kDel)) {
        editor.text.clear();
        editor.cursor = 0;
      }
      fresh = false;
      return true;
    }
    if (!(byte >= '0' && byte <= '9') && !(byte == '-' && entry.min < 0)) return false;
    if (fresh) {
      editor.text.clear();
      editor.cursor = 0;
      fresh = false;
    }
    return true;
  };

  const std::bitset<1024>& end_keys = entry.end_keys ? *entry.end_keys : settings.end_keys;
  for (;;) {
    const int key = RunEntry(editor, settings.input_attr, end_keys, filter);
    if (IsCancelKey(key)) return key;
    long number = 0;
    if (ParseWhole(editor.text, number) && number >= entry.min && number <= entry.max) {
      value = number;
      return key;
    }
    OpenWindow(1, kRangeMessageRow, platform::kScreenCols, kRangeMessageRow, Border::kNone,
               settings.prompt_attr);
    WriteCentred(kRangeMessageRow, RangeMessage(entry.min, entry.max), settings.prompt_attr);
    message_shown = true;
    ErrorBeep();
  }
}

}  // namespace console
