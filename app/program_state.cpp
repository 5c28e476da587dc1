#include "app/program_state.h"

#include "app/card_file_lock.h"
#include "app/normal_mode.h"
#include "app/resident_mode.h"
#include "browser/browser_run.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "cardfile/note_pad_record.h"
#include "console/clock_display.h"
#include "console/form.h"
#include "console/menu.h"
#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "console/text_output.h"
#include "console/window_stack.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "platform/keyboard.h"
#include "platform/report_output.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "print/print_state.h"
#include "resident/resident_settings.h"
#include "screen/browser_state.h"
#include "screen/colours.h"
#include "screen/note_pad.h"
#include "storage/engine.h"

namespace app {
namespace {

constexpr std::uint8_t kDefaultWritingColours = 0x07;

void ResetPlatform() {
  platform::SetExitHandler({});
  platform::SetTerminationRequested(false);
  platform::SetIdleHook({});
  platform::SetReportOutput({}, {});
  platform::ClearFileFaults();
  platform::ClearBeepLog();
}

void ResetConsole() {
  // The clock first: it is the idle hook and keeps the one it replaced.
  console::StopClock();
  console::CloseWindowsTo(0);
  console::DisposeFields();
  console::ResetMenu();
  console::Prompts() = console::PromptSettings();
  console::ResetTextOutput();
  console::SetDefaultColours(kDefaultWritingColours);
}

void ResetScreen() {
  screen::ResetBrowserState();
  screen::ChooseColours(true);
  for (int line = 1; line <= cardfile::kNotePadLines; ++line) screen::NotePadLine(line).clear();
}

// The resident manager, swap store and kernel keep their state in the
// simulated PC's memory (the KernelBlock and the program's data), which
// belongs to the machine a run is given; what the program keeps of its own
// is the resident settings.
void ResetResident() { resident::Resident() = resident::ResidentSettings{}; }

}  // namespace

void ResetProgramState() {
  ResetConsole();
  ResetPlatform();
  cardfile::ResetCardStore();
  storage::ResetStorageEngine();
  cardfile::ProgramFiles() = cardfile::FileNameTable{};
  ResetScreen();
  browser::ResetBrowserRun();
  browser::SetSyncHooks({});
  print::ResetPrintState();
  ResetResident();
  SetNormalModeRunner({});
  SetStartEnvironment({});
  ReleaseResidentHold();
  platform::ResetVideo();
  platform::SetColourDisplay(true);
}

}  // namespace app
