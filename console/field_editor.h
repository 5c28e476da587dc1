// Editing one masked input field: the single field editor under the forms and
// the string and number prompts.
//
// A mask has one character per screen cell. "!" takes any typed character and
// turns a..z into capitals, "*" takes any typed character as it is, "#" takes
// the digits and "-", ".", "E", "e"; every other mask character is a literal,
// shown in the field and skipped by the cursor. The capacity is the number of
// input positions; the text holds only what was typed into them, never the
// literals. Empty input positions show as 250 (a small centred dot).
//
// The cursor stands on an input position, or just after the text; it never
// goes past the end of the text. Insert into a full field is refused (the
// caller beeps) instead of pushing the last character out, so typed text is
// never lost without a sign. Characters moved by insert or delete are not
// checked against the mask again (the program's masks are uniform per field).
//
// A field may show fewer positions than it holds (a file name with room for a
// real path in a dialog of 26 columns): it then shows `view` positions from
// `first` on, and the text scrolls inside it so that the cursor stays in
// view. Such a mask has no literals.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

bool IsInputMaskChar(char mask_char);
int MaskCapacity(std::string_view mask);
// What an input position of this mask character stores for the typed byte,
// or -1 when it refuses it.
int AcceptByte(char mask_char, int byte);

// Draws a field at (col,row) in one colour: literals as they are, the text in
// the input positions, 250 in the empty ones. Text past the capacity is not
// shown.
void DrawMaskedField(int col, int row, std::string_view mask, std::string_view text, std::uint8_t attr);

struct FieldEditor {
  int col = 1;
  int row = 1;
  std::string mask;
  std::string text;  // only the typed characters, at most the capacity
  int cursor = 0;    // input position, 0..text.size()
  bool insert_mode = true;
  int view = 0;   // input positions shown; 0: the whole mask
  int first = 0;  // the first position shown when view > 0
};

// An editor on `text` (cut to the capacity) with the cursor at the start.
FieldEditor MakeEditor(int col, int row, std::string_view mask, std::string_view text);

enum class EditOutcome {
  kDone,        // the key was an editing key and has been carried out
  kFilledLast,  // a character typed in insert mode filled the last position
  kRefused,     // a character the position does not take, or no room
  kNotHandled,  // not an editing key
};

// Printable characters, Left, Right, Home, End, Backspace, Del, Ins, Alt+D.
EditOutcome EditKey(FieldEditor& editor, int key);

int CapacityOf(const FieldEditor& editor);
// Screen column of input position `pos`; just after the last input position
// for pos == capacity. In a scrolling field, for a position in view.
int InputColumn(const FieldEditor& editor, int pos);

// Moves a scrolling field's view so that the cursor stands in it, showing as
// much of the text as fits; nothing for a field shown whole. EditKey does it
// after every key.
void FollowCursor(FieldEditor& editor);

void DrawEditor(const FieldEditor& editor, std::uint8_t attr);
// Puts the visible cursor on the editor's position, shaped by the mode: the
// normal underline when inserting, a full block when overwriting.
void ShowEditorCursor(const FieldEditor& editor);

// Esc and the right mouse button: the keys that end an entry without taking
// what was typed.
bool IsCancelKey(int key);
// Membership in a key set of 1024 codes; codes outside it are in no set.
bool KeyInSet(const std::bitset<1024>& set, int key);

// The cursor's place, shape and visibility, saved by an entry while it runs.
struct SavedCursor {
  int col = 1;
  int row = 1;
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool visible = true;
};
SavedCursor SaveCursor();
void RestoreCursor(const SavedCursor& saved);

}  // namespace console
