#include "app/popup_host.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/card_file_lock.h"
#include "app/host_request.h"
#include "app/resident_mode.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/shell_host/shell_host.h"
#include "resident/kernel_block.h"
#include "resident/manager.h"
#include "resident/pc/bios.h"
#include "resident/pc/dos.h"
#include "resident/popup.h"
#include "resident/program.h"
#include "resident/resident_path.h"
#include "resident/resident_settings.h"

namespace app {
namespace {

constexpr std::string_view kCopyEndedText = "Cardello ended in its pop-up and is no longer resident.";
constexpr std::string_view kUntypableKeyText =
    "A terminal cannot send this hot key (man rizo3 names keys it can); rizo3 /U unloads Cardello.";

std::string VariableValue(const std::vector<std::string>& environment, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return {};
}

// The kernel of the copy resident on the machine, none when there is none.
std::optional<resident::KernelRef> InstalledKernel(pc::Machine& m) {
  const pc::FarPtr d = resident::FindResident(m, resident::kResidentName);
  if (d.is_null()) return std::nullopt;
  return resident::KernelRef{&m, m.mem().Far(d.linear() + resident::desc::kKernelPtr).seg};
}

// The hot key a kernel watches (pop-up entry 1 is the hot key's).
std::optional<platform::PcKey> HotKeyOf(resident::KernelRef k) {
  for (int scan = 1; scan < resident::kb::kScanCodes; ++scan) {
    const auto at = static_cast<std::uint16_t>(scan);
    if (k.Byte(static_cast<std::uint16_t>(resident::kb::kHotKeySlot + at)) == 1) {
      return platform::PcKey{static_cast<std::uint8_t>(scan),
                             k.Byte(static_cast<std::uint16_t>(resident::kb::kHotKeyShift + at))};
    }
  }
  return std::nullopt;
}

class PopupHost {
 public:
  PopupHost(std::unique_ptr<pc::Machine> machine, platform::ShellHost& shell)
      : machine_(std::move(machine)), shell_(shell) {
    resident::PopupEvents& events = resident::PopupObserver();
    events.popping_up = [this] {
      if (serving_) return;
      entered_ = true;
      shell_.EnterPopup(hot_);
    };
    events.swap_message = [this] {
      if (entered_) shell_.ShowNow();
    };
    events.procedure_done = [this] {
      if (entered_) shell_.DropPopupKeys();
    };
    events.popped_down = [this] { PopDown(); };
    Watch();
  }
  ~PopupHost() { resident::PopupObserver() = {}; }
  PopupHost(const PopupHost&) = delete;
  PopupHost& operator=(const PopupHost&) = delete;

  platform::ShellHostHooks Hooks() {
    platform::ShellHostHooks hooks;
    hooks.hot_key = [this] { return hot_; };
    hooks.key = [this](platform::PcKey typed) { return Key(typed); };
    hooks.popup_pending = [this] { return kernel_ && kernel_->Word(resident::kb::kPopupCountdown) != 0; };
    hooks.tick = [this] { OnMachine([this] { machine_->Tick(); }); };
    hooks.idle = [this] { OnMachine([this] { machine_->dos().ConsoleWaitStep(); }); };
    hooks.request = [this](int fd, const platform::Frame& request) { Serve(fd, request); };
    return hooks;
  }

  std::optional<platform::PcKey> hot_key() const { return hot_; }

  // The end of the host: a copy still there is unloaded.
  void Finish() {
    if (hot_) {
      serving_ = true;
      OnMachine([this] {
        const pc::FarPtr copy = resident::FindResident(*machine_, resident::kResidentName);
        if (!copy.is_null()) resident::RemoteUnload(*machine_, copy);
      });
      serving_ = false;
    }
    hot_.reset();
    ReleaseResidentHold();
  }

 private:
  // Follows the copy: watching its hot key and holding the card file while
  // it is installed.
  void Watch() {
    kernel_ = InstalledKernel(*machine_);
    hot_ = kernel_ ? HotKeyOf(*kernel_) : std::nullopt;
    if (!hot_) ReleaseResidentHold();
  }

  void PopDown() {
    if (!entered_) return;
    entered_ = false;
    shell_.LeavePopup();
    changed_ = true;
  }

  bool Key(platform::PcKey typed) {
    if (!hot_) return false;
    const bool is_hot = platform::TerminalMatches(typed, *hot_);
    const platform::PcKey press = is_hot ? *hot_ : typed;
    OnMachine([&] {
      machine_->PressKey(press.scan, press.shift);
      // The foreground has read it.
      machine_->bios().ClearKeys();
    });
    return is_hot;
  }

  // Work on the machine. A pop-up may end the copy (the program ended
  // inside it), and a fatal swap error stops the machine: the user is told
  // and a fresh machine takes its place.
  template <class Work>
  void OnMachine(Work work) {
    try {
      work();
    } catch (const pc::MachineHalted& e) {
      Crashed(e.what());
    } catch (const pc::MachineFault& e) {
      Crashed(e.what());
    } catch (const pc::MachineStalled& e) {
      Crashed(e.what());
    }
    RingForTheConsole();
    if (changed_) {
      changed_ = false;
      const bool had = hot_.has_value();
      Watch();
      // The program ended inside its pop-up (the I/O error report): the
      // user is told, and typing that runs on was meant for the pop-up.
      if (had && !hot_ && !serving_) {
        shell_.Say(kCopyEndedText);
        shell_.DropTypingUntilQuiet();
      }
    }
  }

  // What the machine's programs wrote to the console: its bell (the beep of
  // a hot key that cannot pop up) rings the terminal's; nothing else of it
  // reaches the terminal.
  void RingForTheConsole() {
    pc::Dos& dos = machine_->dos();
    if (dos.ConsoleOutput().find('\a') != std::string::npos) shell_.Bell();
    dos.ClearConsoleOutput();
  }

  void Crashed(const std::string& message) {
    PopDown();
    // What the stopped program had live of its own goes with it.
    resident::CurrentSite() = {};
    platform::SetExitHandler({});
    shell_.Say(message);
    machine_ = MakeOwnPc();
    hot_.reset();
    changed_ = true;
  }

  void Serve(int fd, const platform::Frame& frame) {
    ServeHostRequest(fd, frame,
                     [this](const HostRequest& request, const resident::Text& text) -> std::optional<int> {
                       const std::string& dir = cardfile::ProgramFiles().ProgramDir();
                       // The copy resident here is the one every start in this
                       // shell finds, whatever its card file: a second install
                       // is "already installed", an unload unloads it. With no
                       // copy here a start of another card file's is its own.
                       if (request.program_dir != dir && !hot_) return std::nullopt;
                       if (request.command == HostCommand::kInstall && !hot_) {
                         if (!TryHoldCardFileForResident(dir)) {
                           text.error_beep();
                           text.high();
                           text.line(CardFileInUseLine(dir));
                           text.line(kCardFileInUseLine2);
                           text.low();
                           return 1;
                         }
                         RemoveSwapFilesLeftBehind();
                       }
                       int code = 1;
                       serving_ = true;
                       OnMachine([&] {
                         code = resident::RunOnPc(*machine_, text, [&] {
                           resident::Resident() = request.settings;
                           if (request.command == HostCommand::kUnload) {
                             resident::UnloadCommand(resident::CurrentSite());
                             platform::EndProgram(0);
                           }
                           RunResidentPath();
                           return 0;
                         });
                       });
                       serving_ = false;
                       const bool had = hot_.has_value();
                       Watch();
                       if (!had && hot_ && !platform::TerminalSequence(*hot_)) text.line(kUntypableKeyText);
                       return code;
                     });
  }

  std::unique_ptr<pc::Machine> machine_;
  platform::ShellHost& shell_;
  std::optional<resident::KernelRef> kernel_;
  std::optional<platform::PcKey> hot_;
  bool serving_ = false;  // a later start runs: its remote pop-up shows nothing
  bool entered_ = false;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<pc::Machine> MakeOwnPc() {
  pc::PcConfig config;
  config.ems = true;
  config.ems_pages = 256;
  config.xms = true;
  config.xms_kb = 8192;
  config.mouse = true;
  auto machine = std::make_unique<pc::Machine>(config);
  machine->dos().SetDriveRoot('C', cardfile::ProgramFiles().ProgramDir());
  return machine;
}

int HostPopups(StartupText& text, std::unique_ptr<pc::Machine> machine) {
  const std::vector<std::string>& environment = StartEnvironment();
  platform::ShellHostOptions options;
  options.shell = {platform::ShellProgram(VariableValue(environment, "SHELL").c_str())};
  options.environment = environment;
  platform::ShellHost shell(options);
  std::string reason;
  PopupHost host(std::move(machine), shell);
  if (!text.terminal()) {
    // A start whose output goes elsewhere has no terminal to keep.
    std::cerr << platform::kHostNeedsTerminalText << std::endl;
    host.Finish();
    return 1;
  }
  if (const auto hot = host.hot_key(); hot && !platform::TerminalSequence(*hot)) {
    text.Line(kUntypableKeyText);
  }
  std::cout.flush();
  if (!shell.Start(&reason, text.written())) {
    std::cerr << reason << std::endl;
    host.Finish();
    return 1;
  }
  const int status = shell.Run(host.Hooks());
  host.Finish();
  return status;
}

}  // namespace app
