#include "screen/note_pad.h"

#include "console/form.h"
#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/keys.h"
#include "screen/browser_state.h"
#include "screen/card_forms.h"
#include "screen/colours.h"
#include "screen/help_screens.h"
#include "screen/main_screen.h"

namespace screen {
namespace {

constexpr std::string_view kNotePadKeyLine = "F1=Help     F10=Save     ESC=Abort";
constexpr std::string_view kNotePadTitle = "Note Pad";
constexpr std::string_view kPage1 = "Page 1:";
constexpr std::string_view kPage2 = "Page 2:";

cardfile::NotePadLines g_lines;

console::HookAction NotePadKeyHandler(int key) {
  if (key != platform::keys::kF1) return console::HookAction::kPass;
  ShowNotePadHelp();
  return console::HookAction::kConsumed;
}

void ClearKeyLineRow() { console::ClearRow(kKeyLineRow, 7, 72, Colours().notice); }

}  // namespace

std::string& NotePadLine(int line) { return g_lines.at(static_cast<std::size_t>(line - 1)); }

void OpenNotePad() {
  const ColourSet& c = Colours();

  console::ActivateTable(kNotePadTable);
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

  const std::int32_t record_number = cardfile::LoadNotePad(g_lines);

  console::ShowFields();
  console::ActiveTableSettings().key_hook = NotePadKeyHandler;
  console::RunForm(1);

  // Stored whatever ended the form: lines the cursor left are kept after Esc.
  cardfile::StoreNotePad(record_number, g_lines);

  console::CloseWindowsTo(depth);
  ClearKeyLineRow();
  WriteBrowseKeyLine();

  ActivateSideTable();
  Browser().LastKey = platform::keys::kNone;
}

}  // namespace screen
