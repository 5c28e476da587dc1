#include "console/field_editor.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace console {
namespace {

namespace keys = platform::keys;

constexpr std::uint8_t kEmptyPosition = 250;

// The mask character of input position `pos` (pos < capacity).
char InputMaskChar(std::string_view mask, int pos) {
  for (char m : mask) {
    if (IsInputMaskChar(m) && pos-- == 0) return m;
  }
  return '*';
}

}  // namespace

bool IsInputMaskChar(char mask_char) { return mask_char == '!' || mask_char == '*' || mask_char == '#'; }

int MaskCapacity(std::string_view mask) {
  return static_cast<int>(std::count_if(mask.begin(), mask.end(), IsInputMaskChar));
}

int AcceptByte(char mask_char, int byte) {
  if (byte < 32 || byte > 255 || byte == 127) return -1;
  switch (mask_char) {
    case '!':
      return platform::Cp437Capital(static_cast<std::uint8_t>(byte));
    case '*':
      return byte;
    case '#':
      if ((byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == 'E' || byte == 'e')
        return byte;
      return -1;
    default:
      return -1;
  }
}

void DrawMaskedField(int col, int row, std::string_view mask, std::string_view text, std::uint8_t attr) {
  std::size_t next = 0;
  for (char m : mask) {
    std::uint8_t ch = static_cast<std::uint8_t>(m);
    if (IsInputMaskChar(m)) {
      ch = next < text.size() ? static_cast<std::uint8_t>(text[next]) : kEmptyPosition;
      ++next;
    }
    platform::PutChar(col++, row, ch, attr);
  }
}

FieldEditor MakeEditor(int col, int row, std::string_view mask, std::string_view text) {
  FieldEditor editor;
  editor.col = col;
  editor.row = row;
  editor.mask = std::string(mask);
  editor.text = std::string(text.substr(0, static_cast<std::size_t>(MaskCapacity(mask))));
  return editor;
}

int CapacityOf(const FieldEditor& editor) { return MaskCapacity(editor.mask); }

namespace {

EditOutcome EditKeyInPlace(FieldEditor& editor, int key);

}  // namespace

EditOutcome EditKey(FieldEditor& editor, int key) {
  const EditOutcome outcome = EditKeyInPlace(editor, key);
  FollowCursor(editor);
  return outcome;
}

void FollowCursor(FieldEditor& editor) {
  if (editor.view <= 0) return;
  const int length = static_cast<int>(editor.text.size());
  const int cursor = std::clamp(editor.cursor, 0, length);
  // The text fills the field when it can; the cursor after a full field
  // stands just past it, as in a field shown whole.
  int first = std::min(editor.first, std::max(0, length - (editor.view - 1)));
  first = std::min(first, cursor);
  const int last_place = cursor >= CapacityOf(editor) ? editor.view : editor.view - 1;
  if (cursor - first > last_place) first = cursor - last_place;
  editor.first = std::max(0, first);
}

namespace {

EditOutcome EditKeyInPlace(FieldEditor& editor, int key) {
  std::string& text = editor.text;
  const int length = static_cast<int>(text.size());
  const int capacity = CapacityOf(editor);
  int& cursor = editor.cursor;
  cursor = std::clamp(cursor, 0, length);

  if (const int byte = keys::TypedByte(key); byte >= 0) {
    if (cursor >= capacity) return EditOutcome::kRefused;
    const int stored = AcceptByte(InputMaskChar(editor.mask, cursor), byte);
    if (stored < 0) return EditOutcome::kRefused;
    const char ch = static_cast<char>(stored);
    const int pos = cursor;
    if (editor.insert_mode) {
      if (length >= capacity) return EditOutcome::kRefused;
      text.insert(text.begin() + pos, ch);
    } else if (pos < length) {
      text[static_cast<std::size_t>(pos)] = ch;
    } else {
      text.push_back(ch);
    }
    ++cursor;
    return editor.insert_mode && pos == capacity - 1 ? EditOutcome::kFilledLast : EditOutcome::kDone;
  }

  switch (key) {
    case keys::kLeft:
      if (cursor > 0) --cursor;
      break;
    case keys::kRight:
      if (cursor < length) ++cursor;
      break;
    case keys::kHome:
      cursor = 0;
      break;
    case keys::kEnd:
      cursor = length;
      break;
    case keys::kBackspace:
      if (cursor > 0) text.erase(static_cast<std::size_t>(--cursor), 1);
      break;
    case keys::kDel:
      if (cursor < length) text.erase(static_cast<std::size_t>(cursor), 1);
      break;
    case keys::kIns:
      editor.insert_mode = !editor.insert_mode;
      break;
    default:
      if (key == keys::Alt('D')) {
        text.clear();
        cursor = 0;
        break;
      }
      return EditOutcome::kNotHandled;
  }
  return EditOutcome::kDone;
}

}  // namespace

int InputColumn(const FieldEditor& editor, int pos) {
  if (editor.view > 0) return editor.col + std::clamp(pos - editor.first, 0, editor.view);
  int col = editor.col;
  int last = editor.col - 1;  // column of the last input position seen
  for (char m : editor.mask) {
    if (IsInputMaskChar(m)) {
      if (pos-- == 0) return col;
      last = col;
    }
    ++col;
  }
  return last + 1;
}

void DrawEditor(const FieldEditor& editor, std::uint8_t attr) {
  if (editor.view <= 0) {
    DrawMaskedField(editor.col, editor.row, editor.mask, editor.text, attr);
    return;
  }
  const int capacity = CapacityOf(editor);
  for (int i = 0; i < editor.view; ++i) {
    const int pos = editor.first + i;
    std::uint8_t ch = ' ';
    if (pos < static_cast<int>(editor.text.size())) {
      ch = static_cast<std::uint8_t>(editor.text[static_cast<std::size_t>(pos)]);
    } else if (pos < capacity) {
      ch = kEmptyPosition;
    }
    platform::PutChar(editor.col + i, editor.row, ch, attr);
  }
}

void ShowEditorCursor(const FieldEditor& editor) {
  const bool colour = platform::IsColourDisplay();
  const std::uint8_t bottom = colour ? 7 : 13;
  const std::uint8_t top = editor.insert_mode ? static_cast<std::uint8_t>(bottom - 1) : 0;
  platform::SetCursorShape(top, bottom);
  platform::SetCursorPos(std::min(InputColumn(editor, editor.cursor), platform::kScreenCols), editor.row);
  platform::SetCursorVisible(true);
}

bool IsCancelKey(int key) { return key == keys::kEsc || key == keys::kMouseRightButton; }

bool KeyInSet(const std::bitset<1024>& set, int key) {
  return key >= 0 && key < static_cast<int>(set.size()) && set.test(static_cast<std::size_t>(key));
}

SavedCursor SaveCursor() {
  const platform::VideoState& video = platform::Video();
  return SavedCursor{video.cursor_col, video.cursor_row, video.cursor_start, video.cursor_end,
                     video.cursor_visible};
}

void RestoreCursor(const SavedCursor& saved) {
  platform::SetCursorPos(saved.col, saved.row);
  platform::SetCursorShape(saved.start, saved.end);
  platform::SetCursorVisible(saved.visible);
}

}  // namespace console
