#include "console/string_prompt.h"

#include "console/beeps.h"
#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace console {
namespace {

namespace keys = platform::keys;

bool IsMouseMove(int key) { return key >= keys::kMouseUp && key <= keys::kMouseRight; }

}  // namespace

int RunEntry(FieldEditor& editor, std::uint8_t attr, const std::bitset<1024>& end_keys,
             const EntryKeyFilter& filter) {
  const SavedCursor saved = SaveCursor();
  DrawEditor(editor, attr);
  ShowEditorCursor(editor);
  for (;;) {
    const int key = platform::ReadKey();
    const bool taken = !filter || filter(key);  // the filter sees end keys too
    if (KeyInSet(end_keys, key)) {
      RestoreCursor(saved);
      return key;
    }
    bool refused = !taken;
    if (taken) {
      const EditOutcome outcome = EditKey(editor, key);
      refused =
          outcome == EditOutcome::kRefused || (outcome == EditOutcome::kNotHandled && !IsMouseMove(key));
    }
    if (refused) FormBeep();
    DrawEditor(editor, attr);
    ShowEditorCursor(editor);
  }
}

int EditString(const StringEntry& entry, std::string& value) {
  const PromptSettings& settings = Prompts();
  WriteText(entry.col, entry.row, entry.prompt, settings.prompt_attr);
  const char mask_char = entry.upper_case ? '!' : '*';
  const std::string preset = entry.upper_case ? platform::Cp437Capitals(value) : value;
  const std::string mask(static_cast<std::size_t>(entry.capacity > 0 ? entry.capacity : 0), mask_char);
  FieldEditor editor = MakeEditor(entry.col + static_cast<int>(entry.prompt.size()), entry.row, mask, preset);
  if (entry.width > 0 && entry.width < entry.capacity) editor.view = entry.width;
  const int key = RunEntry(editor, settings.input_attr, entry.end_keys ? *entry.end_keys : settings.end_keys);
  if (!IsCancelKey(key)) value = editor.text;
  return key;
}

}  // namespace console
