// One run of the card browser: RunBrowser sets up the run (exit handler,
// open-file limit, colours, card file, forms, menu, prompts, clock) and
// hands over to LoadAndBrowse, which loads the browse list, draws the main
// screen and loops: read the card, show it, read a key, HandleBrowseKey.
//
// Shutdown ends the run: it writes every changed page, closes every file,
// gives back the screen and cursor as they were before the run and ends the
// program (platform::EndProgram(0)); in a pop-up run it returns instead with
// PopDownRequested set. When the save fails it asks whether to save again
// (once the user has made room) or to quit with the last save kept; quitting
// so leaves the reason on the terminal and ends with exit code 1. The same
// end is the exit handler while a run lasts, so an end through the I/O error
// report or a termination signal still closes the card file; it asks
// nothing, and after the I/O error report (which halts all writing) it saves
// nothing.
//
// Two hooks (SetSyncHooks) let the program sync the card file with an
// address book: `after_open` runs once the card file is open and before the
// browse list is loaded, `at_quit` when the user quits, after every change
// is saved (a save that fails skips it) and before the card file is closed.
// An end through the exit handler (the I/O error report, a termination
// signal) runs neither.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace browser {

void RunBrowser();
void LoadAndBrowse();
void Shutdown();

// The lines of the closing window once Shutdown has shown them (none
// before): what the program leaves on the terminal after giving it back.
std::vector<std::string_view> GoodbyeLines();

struct SyncHooks {
  std::function<void()> after_open;
  std::function<void()> at_quit;
};
// Replaces the hooks (none: SetSyncHooks({})); they stay for later runs.
void SetSyncHooks(SyncHooks hooks);

// Forgets what the last run saved at its start (its cursor, exit handler and
// window depth), as if no run had been; a later Shutdown then does nothing.
void ResetBrowserRun();

}  // namespace browser
