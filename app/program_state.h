// Every piece of program-wide state, in one list, and the one reset that
// puts all of it back as a fresh start of the program finds it. The test
// fixtures of the upper layers start and end with ResetProgramState(); the
// resident swap store, which must save and restore the program between two
// pop-ups, works from the same list.
//
// Each piece lives in its own layer; this list names where and how it is
// reset, lowest layer first:
//
//   piece                                   kept by                        reset
//   platform
//     the screen cells, cursor, colour flag platform::Video()              ResetVideo, SetColourDisplay
//     the exit handler chain                platform::GetExitHandler()     SetExitHandler({})
//     the termination flag                  platform::TerminationRequested SetTerminationRequested(false)
//     the idle hook of the key reader       platform::SetIdleHook          SetIdleHook({})
//     the I/O error report's output         platform::SetReportOutput      SetReportOutput({}, {})
//     armed file faults (tests)             platform/file_fault.h          ClearFileFaults
//     the beep log                          platform::BeepLog()            ClearBeepLog
//   storage
//     the engine: open-file table, page     storage/engine.h               ResetStorageEngine
//     pool, spill directory, random numbers
//   console
//     the window stack                      console::WindowDepth()         CloseWindowsTo(0)
//     the form tables                       console/form.h                 DisposeFields
//     the menu bar                          console::Menu()                ResetMenu
//     the prompt settings                   console::Prompts()             a fresh PromptSettings
//     the running clock                     console::Clock()               StopClock
//     the text output, with the screen-     console::Output()              ResetTextOutput
//     trouble answers (snow checking,
//     direct video), kept for the run only
//     the default writing colours           console/screen_write.h         SetDefaultColours(07h)
//   card file
//     the file-name table                   cardfile::ProgramFiles()       a fresh FileNameTable
//     the card store: Card, old-card copy,  cardfile::Store()              ResetCardStore
//     card buffer, CurrentRecNo, browse,
//     search, zoom and work lists
//   screen
//     the browser state: side, LastKey,     screen::Browser()             ResetBrowserState
//     Search Mode flags, run flags, menu
//     position
//     the colour set                        screen::Colours()             ChooseColours(true)
//     the note pad lines                    screen::NotePadLine(i)        emptied
//   search
//     nothing of its own: the search list is the card store's, the Search
//     Mode flags are the browser state's
//   browser
//     what a run saves at its start         browser/browser_run.h          ResetBrowserRun
//     the sync hooks                        browser::SetSyncHooks          SetSyncHooks({})
//   print
//     the print job settings: remembered    print::Printing()              ResetPrintState
//     and per-job settings, ReturnAddress,
//     counters, the print lists
//   resident
//     the resident settings                 resident::Resident()           a fresh ResidentSettings
//     the live program site on the PC       resident::CurrentSite()        (owned by the run on a PC)
//     (the manager, swap store and kernel keep their state in the simulated
//     PC's memory: the KernelBlock and the program's data)
//   app
//     the normal-mode runner (tests)        app::SetNormalModeRunner       SetNormalModeRunner({})
//     the environment at start              app::StartEnvironment()        SetStartEnvironment({})
//     the resident copy's card-file lock    app/card_file_lock.h           ReleaseResidentHold
//
// The host (terminal or headless) is not program state: whoever installs it
// owns it.
#pragma once

namespace app {

void ResetProgramState();

}  // namespace app
