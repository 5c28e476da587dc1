#include "app/resident_mode.h"

#include <string>

#include "browser/browser_run.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "resident/manager.h"
#include "resident/program.h"
#include "resident/resident_path.h"
#include "resident/resident_settings.h"

namespace app {
namespace {

constexpr std::string_view kNoHostText =
    "Pop-ups over a terminal come in a later release: Cardello was unloaded again.";

resident::Text TextFor(StartupText& text) {
  resident::Text t;
  t.high = [&text] { text.High(); };
  t.low = [&text] { text.Low(); };
  t.line = [&text](std::string_view line) { text.Line(line); };
  t.error_beep = [&text] { text.ErrorBeep(); };
  return t;
}

// The PC the program installs itself on when it runs from a Linux shell:
// an expanded memory manager with 4 MB, an extended memory driver with
// 8 MB, a mouse driver, and the program directory as drive C:.
pc::PcConfig OwnPc() {
  pc::PcConfig config;
  config.ems = true;
  config.ems_pages = 256;
  config.xms = true;
  config.xms_kb = 8192;
  config.mouse = true;
  return config;
}

const std::string& SwapName(cardfile::FileId id) { return cardfile::FileName(id); }

void ResidentPathHere() {
  resident::ResidentPath(resident::CurrentSite(), SwapName(cardfile::FileId::Swap1),
                         SwapName(cardfile::FileId::Swap2), PopupBrowser);
}

// Runs `part` as the program on a PC of its own, with the settings the
// options gave, hands the machine to `after` and ends with the program's
// exit code.
template <class Part, class After>
[[noreturn]] void OnOwnPc(StartupText& text, Part part, After after) {
  const resident::ResidentSettings settings = resident::Resident();
  pc::Machine machine(OwnPc());
  machine.dos().SetDriveRoot('C', cardfile::ProgramFiles().ProgramDir());
  const int code = resident::RunOnPc(machine, TextFor(text), [&] {
    resident::Resident() = settings;
    part();
    return 0;
  });
  after(machine);
  platform::EndProgram(code);
}

// What becomes of a copy that went resident on the program's own PC. There
// is no host yet to feed it ticks and keys over a terminal, so it is
// unloaded again (which also deletes its swap files).
void AfterInstall(StartupText& text, pc::Machine& machine) {
  const pc::FarPtr copy = resident::FindResident(machine, resident::kResidentName);
  if (copy.is_null()) return;
  text.Line(kNoHostText);
  resident::RemoteUnload(machine, copy);
}

}  // namespace

void PopupBrowser() { browser::RunBrowser(); }

void RunResidentMode(StartupText& text) {
  if (resident::CurrentSite().on_pc()) ResidentPathHere();
  OnOwnPc(text, ResidentPathHere, [&text](pc::Machine& machine) { AfterInstall(text, machine); });
}

void RunUnloadCommand(StartupText& text) {
  if (resident::CurrentSite().on_pc()) {
    resident::UnloadCommand(resident::CurrentSite());
    platform::EndProgram(0);
  }
  OnOwnPc(
      text, [] { resident::UnloadCommand(resident::CurrentSite()); }, [](pc::Machine&) {});
}

}  // namespace app
