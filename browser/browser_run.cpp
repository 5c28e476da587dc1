#include "browser/browser_run.h"

#include <string>

#include "browser/browse_keys.h"
#include "browser/menu_bar.h"
#include "cardfile/card_store.h"
#include "console/clock_display.h"
#include "console/field_editor.h"
#include "console/prompt_settings.h"
#include "console/text_output.h"
#include "console/window_stack.h"
#include "platform/exit_chain.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "resident/resident_settings.h"
#include "screen/browser_state.h"
#include "screen/card_forms.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/main_screen.h"
#include "screen/message_window.h"
#include "screen/save_failure.h"
#include "storage/journal.h"
#include "storage/open_file_table.h"

namespace browser {
namespace {

constexpr std::uint8_t kMaxOpenFiles = 10;
constexpr std::string_view kClosingLine = "Closing files and saving data.";
constexpr std::string_view kThankYouLine = "Thank you for using Cardello v3.0";

// What a run saves at its start and Shutdown gives back.
struct RunStart {
  console::SavedCursor cursor;
  platform::ExitHandler previous_handler;
  int window_depth = 0;
  bool active = false;
  bool said_goodbye = false;  // the closing window was shown
  std::string not_saved;      // why the last changes could not be saved, when they could not
};

RunStart g_run;
SyncHooks g_sync_hooks;

// Shutdown's work; `quitting`: the user quits (not the exit handler).
void EndRun(bool quitting);

int UpperCased(int key) { return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key; }

void ConfigurePrompts() {
  const screen::ColourSet& c = screen::Colours();
  console::SetDefaultPromptEndKeys();
  console::PromptSettings& prompts = console::Prompts();
  prompts.prompt_attr = c.dialog;
  prompts.input_attr = c.prompt_input;
  prompts.highlight_attr = c.prompt_highlight;
  ConfigureMenu();
}

// `base`: the window depth under the card window.
void ShowEmptyFileNotice(int base) {
  cardfile::CardStore& store = cardfile::Store();
  store.card.Clear();
  store.card_buffer.fill(0);
  screen::ShowTagMark();
  screen::OpenMessageWindow({20, 19, 60, 22}, screen::Colours().alert,
                            {{20, "Data File is Empty"}, {21, "or Index Files are Missing or Corrupt!"}});
  RunMenu();
  DispatchMenu();
  // A command chosen here closes the top window as the card window and
  // opens a card window of its own, so this window may already be gone:
  // start again from one card window of the side shown.
  console::CloseWindowsTo(base);
  screen::DrawCurrentSide();
}

}  // namespace

void RunBrowser() {
  screen::BrowserState& state = screen::Browser();
  g_run.cursor = console::SaveCursor();
  g_run.window_depth = console::WindowDepth();
  g_run.previous_handler = platform::GetExitHandler();
  g_run.active = true;
  g_run.said_goodbye = false;
  platform::SetExitHandler([] { EndRun(false); });

  storage::SetMaxOpenFiles(kMaxOpenFiles);
  state.QuitRequested = false;
  state.PopDownRequested = false;
  state.LastKey = platform::keys::kNone;
  state.search_mode = false;
  state.leave_search = false;

  screen::ChooseColours(platform::IsColourDisplay());
  platform::SetCursorVisible(false);
  // The I/O error report writes at the cursor in the screen colours and
  // waits for a key; Shutdown still runs after it as the exit handler.
  console::SetOutputColour(screen::Colours().screen);
  console::InstallScreenReport();

  cardfile::OpenCardFile();
  screen::DefineForms();
  DefineMenu();
  ConfigurePrompts();
  screen::ShowBrowserClock();
  if (g_sync_hooks.after_open) g_sync_hooks.after_open();
  LoadAndBrowse();
}

void LoadAndBrowse() {
  screen::BrowserState& state = screen::Browser();
  cardfile::CardStore& store = cardfile::Store();

  {
    const screen::WorkNotice loading({20, 9, 60, 15}, {{11, "Please Stand-by"}, {13, "Loading Card.dat"}});
    cardfile::BuildBrowseList();
  }
  cardfile::SetUpCardStore();
  store.CurrentRecNo = storage::FirstInList(store.browse_list);

  screen::DrawMainScreen();
  const int base = console::WindowDepth();
  screen::DrawFront();
  if (store.CurrentRecNo == 0) ShowEmptyFileNotice(base);

  while (!state.PopDownRequested && !state.QuitRequested) {
    state.search_mode = false;
    screen::LoadShownCard();
    screen::WriteBrowseModeLine();
    screen::ShowCurrentCard();
    platform::SetCursorPos(1, 1);
    platform::SetCursorVisible(false);
    state.LastKey = UpperCased(platform::ReadKey());
    HandleBrowseKey();
  }
  if (state.QuitRequested) Shutdown();
}

std::vector<std::string_view> GoodbyeLines() {
  if (!g_run.said_goodbye) return {};
  if (!g_run.not_saved.empty()) return {screen::kNotSavedLine, g_run.not_saved, screen::kLastSaveKeptLine};
  return {kClosingLine, kThankYouLine};
}

void ResetBrowserRun() { g_run = RunStart(); }

void SetSyncHooks(SyncHooks hooks) { g_sync_hooks = std::move(hooks); }

void Shutdown() { EndRun(true); }

namespace {

// Closes the card file, saving it. A save that fails is asked about when
// the user quit (save again once there is room, or quit with the last save
// kept); at an end by the exit handlers it is left. The failure, when the
// last changes are not saved.
storage::SaveFailure CloseCards(bool may_ask) {
  storage::SaveFailure failure = cardfile::TryCloseCardFile();
  while (failure && !failure.saved && !failure.reported && may_ask && screen::AskSaveAgain(failure)) {
    failure = cardfile::TryCloseCardFile();
  }
  if (!failure || failure.saved) return {};
  cardfile::LeaveCardFile();
  g_run.not_saved = screen::SaveFailureReason(failure);
  return failure;
}

void EndRun(bool quitting) {
  if (!g_run.active) return;
  g_run.active = false;
  screen::BrowserState& state = screen::Browser();
  platform::SetExitHandler(g_run.previous_handler);
  if (quitting && g_sync_hooks.at_quit) {
    // The user's changes are saved first: a sync that fails leaves them so.
    // A save that fails skips the sync; the close below asks about it.
    if (!cardfile::SaveCardFile()) g_sync_hooks.at_quit();
  }

  const bool colour = platform::IsColourDisplay();
  platform::SetCursorShape(colour ? 6 : 12, colour ? 7 : 13);
  platform::SetCursorVisible(true);
  screen::WorkNotice goodbye({15, 9, 65, 15}, {{11, kClosingLine}, {13, kThankYouLine}});
  g_run.said_goodbye = true;
  g_run.not_saved.clear();
  const storage::SaveFailure failure = CloseCards(quitting);
  goodbye.Close();
  console::StopClock();
  screen::DisposeForms();
  storage::CloseAllFiles();
  console::CloseWindowsTo(g_run.window_depth);
  console::RestoreCursor(g_run.cursor);
  platform::Refresh();

  if (resident::Resident().GoResident) {
    state.PopDownRequested = true;
    return;
  }
  // A failure the I/O error report told ends the program as the report does;
  // one that only this run knows of must not look like a success.
  platform::EndProgram(failure && !failure.reported ? 1 : 0);
}

}  // namespace

}  // namespace browser
