#include "app/resident_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/card_file_lock.h"
#include "app/host_request.h"
#include "app/popup_host.h"
#include "browser/browser_run.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/keyboard.h"
#include "platform/shell_host/shell_host.h"
#include "resident/manager.h"
#include "resident/pc/machine.h"
#include "resident/program.h"
#include "resident/resident_path.h"
#include "resident/resident_settings.h"

namespace app {
namespace {

std::vector<std::string> g_environment;

struct PopDownNow {};

resident::Text TextFor(StartupText& text) {
  resident::Text t;
  t.high = [&text] { text.High(); };
  t.low = [&text] { text.Low(); };
  t.line = [&text](std::string_view line) { text.Line(line); };
  t.error_beep = [&text] { text.ErrorBeep(); };
  return t;
}

const std::string& SwapName(cardfile::FileId id) { return cardfile::FileName(id); }

// Runs `part` as the program on `machine` with the settings the options
// gave; the program's exit code.
template <class Part>
int RunOn(pc::Machine& machine, StartupText& text, Part part) {
  const resident::ResidentSettings settings = resident::Resident();
  return resident::RunOnPc(machine, TextFor(text), [&] {
    resident::Resident() = settings;
    part();
    return 0;
  });
}

std::optional<int> Forward(HostCommand command, StartupText& text) {
  HostRequest request;
  request.command = command;
  request.settings = resident::Resident();
  request.program_dir = cardfile::ProgramFiles().ProgramDir();
  return ForwardToHost(g_environment, request, text);
}

}  // namespace

void PopupBrowser() {
  // Asked to leave only the pop-up, the program ends as far as the
  // browser's Shutdown (which writes every change) and then comes back
  // here instead of ending the resident copy.
  const platform::ExitHandler previous = platform::GetExitHandler();
  platform::SetExitHandler([previous] {
    platform::SetExitHandler(previous);
    if (platform::TakePopDownRequest()) throw PopDownNow{};
  });
  try {
    browser::RunBrowser();
  } catch (const PopDownNow&) {
  } catch (const platform::InputExhausted&) {
    platform::EndProgram(0);
  }
  platform::SetExitHandler(previous);
}

void RemoveSwapFilesLeftBehind() {
  if (!ResidentHoldsCardFile()) return;
  for (const cardfile::FileId id : {cardfile::FileId::Swap1, cardfile::FileId::Swap2}) {
    const std::string& name = SwapName(id);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      ::unlink(name.c_str());
    }
  }
}

void RunResidentPath() {
  resident::ResidentPath(resident::CurrentSite(), SwapName(cardfile::FileId::Swap1),
                         SwapName(cardfile::FileId::Swap2), PopupBrowser);
}

void RunResidentMode(StartupText& text) {
  if (resident::CurrentSite().on_pc()) RunResidentPath();
  if (const std::optional<int> code = Forward(HostCommand::kInstall, text)) platform::EndProgram(*code);
  HoldCardFileForResident(text);
  RemoveSwapFilesLeftBehind();
  std::unique_ptr<pc::Machine> machine = MakeOwnPc();
  const int code = RunOn(*machine, text, RunResidentPath);
  if (resident::FindResident(*machine, resident::kResidentName).is_null()) {
    ReleaseResidentHold();
    platform::EndProgram(code);
  }
  platform::EndProgram(HostPopups(text, std::move(machine)));
}

void RunUnloadCommand(StartupText& text) {
  if (resident::CurrentSite().on_pc()) {
    resident::UnloadCommand(resident::CurrentSite());
    platform::EndProgram(0);
  }
  if (const std::optional<int> code = Forward(HostCommand::kUnload, text)) platform::EndProgram(*code);
  std::unique_ptr<pc::Machine> machine = MakeOwnPc();
  RunOn(*machine, text, [] { resident::UnloadCommand(resident::CurrentSite()); });
  platform::EndProgram(0);
}

void SetStartEnvironment(std::vector<std::string> environment) { g_environment = std::move(environment); }

const std::vector<std::string>& StartEnvironment() { return g_environment; }

}  // namespace app
