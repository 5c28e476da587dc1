#include "screen/note_pad.h"

#include "cardfile/file_names.h"
#include "console/form.h"
#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_forms.h"
#include "screen/colours.h"
#include "screen/help_screens.h"
#include "screen/main_screen.h"
#include "storage/fixed_file.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace browser {
namespace {

constexpr std::string_view kNotePadKeyLine = "F1=Help     F10=Save     ESC=Abort";
constexpr std::string_view kNotePadTitle = "Note Pad";
constexpr std::string_view kPage1 = "Page 1:";
constexpr std::string_view kPage2 = "Page 2:";
constexpr std::size_t kStoredLine = kNotePadLineWidth + 1;

std::array<std::string, kNotePadLines> g_lines;

console::HookAction NotePadKeyHandler(int key) {
  if (key != platform::keys::kF1) return console::HookAction::kPass;
  ShowNotePadHelp();
  return console::HookAction::kConsumed;
}

void ClearKeyLineRow() { console::ClearRow(kKeyLineRow, 7, 72, Colours().notice); }

}  // namespace

std::string& NotePadLine(int line) { return g_lines.at(static_cast<std::size_t>(line - 1)); }

NotePadRecord PackNotePad() {
  NotePadRecord record{};
  for (std::size_t i = 0; i < g_lines.size(); ++i) {
    const std::string& line = g_lines[i];
    const std::size_t length = std::min<std::size_t>(line.size(), kNotePadLineWidth);
    record[i * kStoredLine] = static_cast<std::uint8_t>(length);
    for (std::size_t k = 0; k < length; ++k)
      record[i * kStoredLine + 1 + k] = static_cast<std::uint8_t>(line[k]);
  }
  return record;
}

void UnpackNotePad(const NotePadRecord& record) {
  for (std::size_t i = 0; i < g_lines.size(); ++i) {
    const std::uint8_t* stored = record.data() + i * kStoredLine;
    const std::size_t length = std::min<std::size_t>(stored[0], kNotePadLineWidth);
    g_lines[i].assign(reinterpret_cast<const char*>(stored + 1), length);
  }
}

void OpenNotePad() {
  const ColourSet& c = Colours();
  const std::string& file = cardfile::FileName(cardfile::FileId::NotepadDat);

  console::Activate_Table(kNotePadTable);
  const int depth = console::WindowDepth();
  console::OpenWindow(9, 5, 72, 8, console::Border::kDoubleVertical, c.screen);
  console::OpenWindow(9, 8, 40, 21, console::Border::kDoubleVertical, c.screen);
  console::OpenWindow(41, 8, 72, 21, console::Border::kDoubleVertical, c.screen);
  console::OpenWindow(20, kKeyLineRow, 60, kKeyLineRow, console::Border::kNone, c.notice);
  ClearKeyLineRow();
  console::WriteCentred(kKeyLineRow, kNotePadKeyLine, c.notice);
  console::WriteCentred(6, kNotePadTitle, c.screen);
  console::WriteCentredBetween(9, 40, 7, kPage1, c.screen);
  console::WriteCentredBetween(41, 72, 7, kPage2, c.screen);

  for (std::string& line : g_lines) line.clear();
  storage::RecordList list;
  storage::ListFixedRecords(file, list);
  const std::int32_t record_number = storage::FirstInList(list);
  if (record_number != 0) {
    NotePadRecord record = PackNotePad();
    storage::GetFixedRecord(file, record_number, record);
    UnpackNotePad(record);
  }

  console::ShowFields();
  console::ActiveTableSettings().key_hook = NotePadKeyHandler;
  console::RunForm(1);

  // Stored whatever ended the form: lines the cursor left are kept after Esc.
  const NotePadRecord record = PackNotePad();
  if (record_number == 0) {
    storage::AddFixedRecord(file, record);
  } else {
    storage::PutFixedRecord(file, record_number, record);
  }
  storage::FlushFilePages(file);
  storage::DropFilePages(file);
  storage::CloseFile(file);

  console::CloseWindowsTo(depth);
  ClearKeyLineRow();
  WriteBrowseKeyLine();

  storage::ClearList(list);
  ActivateSideTable();
  Browser().LastKey = platform::keys::kNone;
}

}  // namespace browser
