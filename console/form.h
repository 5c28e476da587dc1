// Forms: masked input fields grouped in numbered tables. A program defines
// its tables once (CreateTables, then per table ActivateTable, CreateFields,
// its settings and AddField for each field), shows a table's fields from
// their variables and runs the active table from a field until a key ends it.
// DisposeFields drops every table.
//
// Each field names four neighbours by id:
//   U  Up, mouse moved up              D  Down, mouse moved down
//   L  Shift+Tab, Ctrl+Left, mouse moved left
//   R  Tab, Enter, Ctrl+Right, left button, mouse moved right, and the
//      automatic move when a character typed in insert mode fills the last
//      position (when the table asks for it)
// Inside a field the field editor's keys work (see field_editor.h); Alt+E
// asks "Erase all entries!  Are you sure? (Y/N)" on row 24 (put back after
// the answer) and, after Y or y, empties every field of the table, their
// variables too, and goes to field 1. Other keys beep. A key in the table's
// end keys ends the form even where it would otherwise move or edit.
//
// A field edits its variable through a getter and a setter, so the form
// never knows what the variable is. The text is copied into the variable when
// the cursor leaves the field for another one and when an end key ends the
// form; Esc and the right mouse button end it without copying the field under
// the cursor, and so does a key hook that ends the form. Fields left earlier
// keep their copies. Whatever ends the form, all its fields are then shown
// again from their variables.
//
// A phone field may also take an international number: "+" typed at its
// start (into an empty field, or before or over its text as any character
// typed there goes) makes it "+" and digits, as many as the mask is wide,
// shown without the mask's literals; digits already typed follow the "+".
// Only digits are taken after it, a full one does not move on, and deleting
// the "+" brings the mask back with the digits that fit it. A variable that
// begins with "+" shows and edits the same way.
//
// The table's key hook sees every key first and may pass it on, consume it or
// end the form; it may run another table's form meanwhile (forms nest).
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace console {

struct FieldBinding {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};
// A binding straight onto a string that outlives the table.
FieldBinding BindString(std::string& variable);

enum class HookAction { kPass, kConsumed, kEndForm };
using FormKeyHook = std::function<HookAction(int key)>;

constexpr int kFormMessageRow = 24;

// The colours start as the program's colour-display set, or its monochrome
// set when the display is monochrome at CreateTables.
struct TableSettings {
  bool empty_allowed = true;  // false: a field may not be left empty
  bool auto_advance = true;   // a full field moves on to its R neighbour
  bool insert_at_start = true;
  bool beep = true;            // the form beep on refused and unhandled keys
  std::bitset<1024> end_keys;  // Esc and the right mouse button at first
  std::uint8_t active_attr = 0x70;
  std::uint8_t inactive_attr = 0x1F;  // 0Fh on a monochrome display
  std::uint8_t message_attr = 0x2F;   // field messages; 70h on monochrome
  std::uint8_t question_attr = 0x2F;  // the Alt+E question; 70h on monochrome
  FormKeyHook key_hook;

  void AddEndKeys(std::initializer_list<int> keys);
};

// REQUIRES for all but CreateTables and DisposeFields: tables exist; table
// and field numbers in range (std::out_of_range otherwise).
void CreateTables(int count);
void ActivateTable(int n);
int ActiveTable();  // 0 when there are no tables
TableSettings& ActiveTableSettings();
void CreateFields(int count);
// The ids of the fields a field moves to, by the keys listed above.
struct FieldNeighbours {
  int up, down, left, right;
};
void AddField(int id, FieldNeighbours neighbours, int col, int row, FieldBinding binding,
              std::string_view mask);
// A line shown centred on row 24 in the message colours while the cursor is
// in the field (the row is restored when it leaves).
void SetFieldMessage(int id, std::string_view text);
// Lets field `id` take an international number (see above).
void AllowInternationalNumber(int id);
void DisposeFields();

// Every field of the active table from its variable, in the inactive colours.
void ShowFields();
// Stores `text` in the variable of field `id` of the active table (for a
// caller that keeps the text of a form ended by its hook).
void SetFieldText(int id, const std::string& text);

struct FormResult {
  int key = 0;       // the key that ended the form
  int field = 0;     // the field under the cursor at the end
  std::string text;  // that field's text at the end, copied or not
};
// Runs the active table from `first_field`.
FormResult RunForm(int first_field = 1);

// While a form runs (from its key hook): the field under the cursor and its
// text as typed so far; 0 and "" when no form runs.
int CurrentField();
std::string CurrentFieldText();

}  // namespace console
