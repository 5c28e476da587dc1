#include "console/form.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "console/beeps.h"
#include "console/field_editor.h"
#include "console/screen_write.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace console {
namespace {

namespace keys = platform::keys;

constexpr std::string_view kEraseQuestion = "Erase all entries!  Are you sure? (Y/N)";

struct FormField {
  bool defined = false;
  FieldNeighbours neighbours{};
  int col = 1;
  int row = 1;
  FieldBinding binding;
  std::string mask;
  std::string message;
  bool international = false;  // may take "+" and digits instead of the mask
};

constexpr char kInternationalLead = '+';

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }

// Whether the field shows and edits `text` as an international number.
bool ShowsInternational(const FormField& field, std::string_view text) {
  return field.international && !text.empty() && text.front() == kInternationalLead;
}

// The mask an international number is edited in: one input position for
// every column of the field, the "+" at the first. The form itself lets
// only digits into the rest.
std::string InternationalMask(const FormField& field) { return std::string(field.mask.size(), '*'); }

std::string MaskFor(const FormField& field, std::string_view text) {
  return ShowsInternational(field, text) ? InternationalMask(field) : field.mask;
}

struct FormTable {
  TableSettings settings;
  std::vector<FormField> fields;  // field id i at index i - 1
};

struct FormRun;

struct FormsState {
  std::vector<FormTable> tables;  // table n at index n - 1
  int active = 0;
  std::vector<FormRun*> running;  // innermost last
};

FormsState& Forms() {
  static FormsState state;
  return state;
}

FormTable& TableAt(int n) {
  FormsState& state = Forms();
  if (n < 1 || n > static_cast<int>(state.tables.size())) throw std::out_of_range("no such form table");
  return state.tables[static_cast<std::size_t>(n - 1)];
}

FormTable& Active() { return TableAt(Forms().active); }

bool HasField(const FormTable& table, int id) {
  return id >= 1 && id <= static_cast<int>(table.fields.size()) &&
         table.fields[static_cast<std::size_t>(id - 1)].defined;
}

FormField& FieldSlot(FormTable& table, int id) {
  if (id < 1 || id > static_cast<int>(table.fields.size())) throw std::out_of_range("no such form field");
  return table.fields[static_cast<std::size_t>(id - 1)];
}

FormField& FieldAt(FormTable& table, int id) {
  if (!HasField(table, id)) throw std::out_of_range("no such form field");
  return table.fields[static_cast<std::size_t>(id - 1)];
}

std::string ValueOf(const FormField& field) {
  return field.binding.get ? field.binding.get() : std::string();
}

void Store(const FormField& field, const std::string& text) {
  if (field.binding.set) field.binding.set(text);
}

void DrawField(const FormField& field, std::uint8_t attr) {
  const std::string value = ValueOf(field);
  DrawMaskedField(field.col, field.row, MaskFor(field, value), value, attr);
}

void ShowTableFields(FormTable& table) {
  for (const FormField& field : table.fields) {
    if (field.defined) DrawField(field, table.settings.inactive_attr);
  }
}

std::vector<platform::Cell> SaveRow(int row) {
  std::vector<platform::Cell> cells;
  for (int col = 1; col <= platform::kScreenCols; ++col) cells.push_back(platform::GetCell(col, row));
  return cells;
}

void RestoreRow(int row, const std::vector<platform::Cell>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) platform::PutCell(static_cast<int>(i) + 1, row, cells[i]);
}

TableSettings DefaultSettings() {
  TableSettings settings;
  settings.AddEndKeys({keys::kEsc, keys::kMouseRightButton});
  if (!platform::IsColourDisplay()) {
    settings.inactive_attr = 0x0F;
    settings.message_attr = 0x70;
    settings.question_attr = 0x70;
  }
  return settings;
}

// One run of a table's form. The table is looked up afresh at each step, since
// the key hook may run other forms (or redefine tables) meanwhile.
struct FormRun {
  int table;
  int field = 0;
  FieldEditor editor;
  // The field's text as the cursor found it: a field left unchanged keeps
  // its variable, also one longer than the mask (an imported phone with
  // its country code).
  std::string entered;
  std::vector<platform::Cell> message_row;  // what a field message covers
  SavedCursor cursor = SaveCursor();

  explicit FormRun(int table_number) : table(table_number) { Forms().running.push_back(this); }
  ~FormRun() {
    RestoreMessageRow();
    RestoreCursor(cursor);
    Forms().running.pop_back();
  }
  FormRun(const FormRun&) = delete;
  FormRun& operator=(const FormRun&) = delete;

  FormTable& Table() { return TableAt(table); }
  TableSettings& Settings() { return Table().settings; }
  FormField& Field() { return FieldAt(Table(), field); }

  void Beep() {
    if (Settings().beep) FormBeep();
  }

  void Draw() {
    DrawEditor(editor, Settings().active_attr);
    ShowEditorCursor(editor);
  }

  void RestoreMessageRow() {
    if (message_row.empty()) return;
    RestoreRow(kFormMessageRow, message_row);
    message_row.clear();
  }

  void Enter(int id, bool insert_mode) {
    field = id;
    const FormField& f = Field();
    const std::string value = ValueOf(f);
    editor = MakeEditor(f.col, f.row, MaskFor(f, value), value);
    entered = editor.text;
    editor.insert_mode = insert_mode;
    if (!f.message.empty()) {
      message_row = SaveRow(kFormMessageRow);
      WriteCentred(kFormMessageRow, f.message, Settings().message_attr);
    }
    Draw();
  }

  void StoreChanged(const FormField& f) {
    if (editor.text != entered) Store(f, editor.text);
  }

  bool MayLeave() { return Settings().empty_allowed || !editor.text.empty(); }

  void MoveTo(int id) {
    if (!HasField(Table(), id) || !MayLeave()) {
      Beep();
      return;
    }
    const FormField& f = Field();
    StoreChanged(f);
    RestoreMessageRow();
    DrawField(f, Settings().inactive_attr);
    Enter(id, editor.insert_mode);
  }

  // The neighbour a movement key goes to, or -1 for other keys.
  int NeighbourFor(int key) {
    const FormField& f = Field();
    switch (key) {
      case keys::kUp:
      case keys::kMouseUp:
        return f.neighbours.up;
      case keys::kDown:
      case keys::kMouseDown:
        return f.neighbours.down;
      case keys::kShiftTab:
      case keys::kCtrlLeft:
      case keys::kMouseLeft:
        return f.neighbours.left;
      case keys::kTab:
      case keys::kEnter:
      case keys::kCtrlRight:
      case keys::kMouseLeftButton:
      case keys::kMouseRight:
        return f.neighbours.right;
      default:
        return -1;
    }
  }

  void AskEraseAll() {
    const std::vector<platform::Cell> row = SaveRow(kFormMessageRow);
    WriteCentred(kFormMessageRow, kEraseQuestion, Settings().question_attr);
    const int answer = platform::ReadKey();
    RestoreRow(kFormMessageRow, row);
    if (answer != 'Y' && answer != 'y') return;
    for (const FormField& f : Table().fields) {
      if (f.defined) Store(f, std::string());
    }
    RestoreMessageRow();
    ShowTableFields(Table());
    Enter(1, editor.insert_mode);
  }

  // A "+" typed at the start of the field: the "+" goes in before the text
  // when inserting and over its first character when overwriting, as any
  // character typed there would, and the digits follow it. Over a "+" it
  // leaves the number as it is.
  void StartInternational(const FormField& f) {
    std::string rest = editor.text;
    if (!editor.insert_mode && !rest.empty()) rest.erase(0, 1);
    std::string text(1, kInternationalLead);
    const std::size_t width = f.mask.size();
    for (char ch : rest) {
      if (IsDigit(static_cast<unsigned char>(ch)) && text.size() < width) text.push_back(ch);
    }
    editor.mask = InternationalMask(f);
    editor.text = text;
    editor.cursor = 1;
  }

  // The "+" deleted: back to the mask, with the digits that fit it. Digits
  // that do not fit are dropped with a beep, so that none go unnoticed.
  void EndInternational(const FormField& f) {
    editor.mask = f.mask;
    const std::size_t capacity = static_cast<std::size_t>(CapacityOf(editor));
    if (editor.text.size() > capacity) {
      editor.text.resize(capacity);
      Beep();
    }
    editor.cursor = std::min(editor.cursor, static_cast<int>(editor.text.size()));
  }

  // An editing key in the field under the cursor.
  EditOutcome Edit(int key) {
    const FormField& f = Field();
    if (!f.international) return EditKey(editor, key);
    const int byte = keys::TypedByte(key);
    if (byte == kInternationalLead && editor.cursor == 0) {
      StartInternational(f);
      return EditOutcome::kDone;
    }
    if (!ShowsInternational(f, editor.text)) return EditKey(editor, key);
    if (byte >= 0) {
      if (!IsDigit(byte)) return EditOutcome::kRefused;
      if (editor.cursor == 0) editor.cursor = 1;  // digits go after the "+"
    }
    EditOutcome outcome = EditKey(editor, key);
    if (!ShowsInternational(f, editor.text)) EndInternational(f);
    // The number's length is the user's: a full field waits for a key that
    // moves on instead of sending the next digit into the next field.
    return outcome == EditOutcome::kFilledLast ? EditOutcome::kDone : outcome;
  }

  FormResult Finish(int key, bool copy) {
    if (copy) StoreChanged(Field());
    RestoreMessageRow();
    ShowTableFields(Table());
    return FormResult{key, field, editor.text};
  }

  FormResult Run(int first_field) {
    Enter(first_field, Settings().insert_at_start);
    for (;;) {
      const int key = platform::ReadKey();
      // A copy, so that a hook that redefines the tables does not pull the
      // function out from under itself.
      if (FormKeyHook hook = Settings().key_hook) {
        const HookAction action = hook(key);
        if (action == HookAction::kEndForm) return Finish(key, false);
        if (action == HookAction::kConsumed) {
          Draw();
          continue;
        }
      }
      if (KeyInSet(Settings().end_keys, key)) {
        if (IsCancelKey(key)) return Finish(key, false);
        if (MayLeave()) return Finish(key, true);
        Beep();
        continue;
      }
      if (const int to = NeighbourFor(key); to >= 0) {
        MoveTo(to);
        continue;
      }
      if (key == keys::Alt('E')) {
        AskEraseAll();
        continue;
      }
      switch (Edit(key)) {
        case EditOutcome::kDone:
          Draw();
          break;
        case EditOutcome::kFilledLast:
          Draw();
          if (Settings().auto_advance) MoveTo(Field().neighbours.right);
          break;
        case EditOutcome::kRefused:
        case EditOutcome::kNotHandled:
          Beep();
          break;
      }
    }
  }
};

}  // namespace

FieldBinding BindString(std::string& variable) {
  return FieldBinding{[&variable] { return variable; },
                      [&variable](const std::string& text) { variable = text; }};
}

void TableSettings::AddEndKeys(std::initializer_list<int> key_list) {
  for (int key : key_list) {
    if (key >= 0 && key < static_cast<int>(end_keys.size())) end_keys.set(static_cast<std::size_t>(key));
  }
}

void CreateTables(int count) {
  FormsState& state = Forms();
  state.tables.assign(static_cast<std::size_t>(count > 0 ? count : 0), FormTable{DefaultSettings(), {}});
  state.active = count > 0 ? 1 : 0;
}

void ActivateTable(int n) {
  TableAt(n);
  Forms().active = n;
}

int ActiveTable() { return Forms().active; }

TableSettings& ActiveTableSettings() { return Active().settings; }

void CreateFields(int count) {
  Active().fields.assign(static_cast<std::size_t>(count > 0 ? count : 0), FormField{});
}

void AddField(int id, FieldNeighbours neighbours, int col, int row, FieldBinding binding,
              std::string_view mask) {
  FormField& field = FieldSlot(Active(), id);
  field = FormField{true, neighbours, col, row, std::move(binding), std::string(mask), {}, false};
}

void SetFieldMessage(int id, std::string_view text) { FieldAt(Active(), id).message = std::string(text); }

void AllowInternationalNumber(int id) { FieldAt(Active(), id).international = true; }

void DisposeFields() {
  FormsState& state = Forms();
  state.tables.clear();
  state.active = 0;
}

void ShowFields() { ShowTableFields(Active()); }

void SetFieldText(int id, const std::string& text) { Store(FieldAt(Active(), id), text); }

FormResult RunForm(int first_field) {
  FieldAt(Active(), first_field);  // a bad start is the caller's error, before anything is drawn
  FormRun run(Forms().active);
  return run.Run(first_field);
}

int CurrentField() {
  const FormsState& state = Forms();
  return state.running.empty() ? 0 : state.running.back()->field;
}

std::string CurrentFieldText() {
  const FormsState& state = Forms();
  return state.running.empty() ? std::string() : state.running.back()->editor.text;
}

}  // namespace console
