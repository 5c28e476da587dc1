// The program's own syncs of the card file with its address book (sync/):
// with "sync = on start" in the sync settings (sync/sync_settings.h) the
// normal run syncs once the card file is open, before the browse list is
// loaded; with "on quit", when the user quits, after the last save
// (browser::SetSyncHooks).
//
// A window shows the progress. A sync that moved cards ends with a short
// summary that closes by itself (the timed wait): the cards each way, the
// deleted ones, and the conflicts, whose version of ours is a new tagged
// card; at the quit only a sync with a conflict (or a deleted card that came
// back) keeps the program for it. A sync that fails is a message window with the reason, after the
// error beep, and the program goes on with the cards as they are (at the
// quit it ends with the last save kept); so does a settings file that
// cannot be used, said once at the start. Without a settings file nothing
// is shown and nothing synced. A termination signal (a closed terminal)
// stops a sync within a second, even one waiting on the server, after
// saving what was done.
//
// The pop-up of resident mode never syncs: it must stand over the shell at
// once and go at once, and a sync waits on the network for as long as the
// server takes (up to its timeout). Resident mode installs no hooks.
#pragma once

#include "sync/sync_settings.h"

namespace app {

// Reads the sync settings and sets the browser's hooks by them.
void SetUpProgramSync();

// One sync of the open card file in its window, and its summary or its
// failure; `quitting`: the sync at the quit. For the hooks and their tests.
void SyncInWindow(const carddav::SyncSettings& settings, bool quitting);

}  // namespace app
