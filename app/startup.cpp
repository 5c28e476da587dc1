#include "app/startup.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <system_error>

#include "app/card_file_lock.h"
#include "app/data_dir.h"
#include "app/normal_mode.h"
#include "app/resident_mode.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/sound.h"
#include "platform/user_dirs.h"
#include "rizo3/version.h"
#include "storage/engine.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Our own fixed sequences for the two intensities; the terminal library is
// not running yet when these lines are written.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kNormal = "\x1b[0m";

constexpr std::string_view kBannerLine1 = "                    Cardello v3.0";
constexpr std::string_view kBannerLine2 = "                     by Velmore Software";

// The banner names the version; the build stops when the two part ways.
constexpr bool NamesVersion(std::string_view line) {
  return line.ends_with(rizo3::kVersion) &&
         line.substr(0, line.size() - rizo3::kVersion.size()).ends_with("Cardello v");
}
static_assert(NamesVersion(kBannerLine1));

constexpr std::string_view kNotFoundLine1 = "*** Can't find the program files ***";
constexpr std::string_view kNotFoundLine2 =
    "Run rizo3 by its path (such as ./rizo3), put its folder on PATH, or set CARDELLO_DIR.";

constexpr std::string_view kCannotMakeDir = "rizo3: cannot make the card directory ";
constexpr std::string_view kNoHome =
    "rizo3: no home directory for the card file (set HOME, XDG_DATA_HOME or CARDELLO_DIR)";

constexpr std::string_view kInvalidOption = " is an invalid option";

constexpr std::array<std::string_view, 17> kUsage = {
    "",
    "Usage: RIZO3 /[Options]",
    "",
    "Options are:",
    "  No parameters = Cardello normal mode",
    "               (not memory resident)",
    "  /1           load resident and use single swap file",
    "  /D           load resident and force disk swapping",
    "  /H hex code  load resident and change default hotkey",
    "  /L           load resident and use EMS for swapping if present",
    "  /M           load resident and disable swap message",
    "  /U           unload Cardello",
    "  /X           load resident and use XMS for swapping if present",
    "  /?           show these command line options",
    "",
    "Example: rizo3 /l /m  (loads TSR and disables swap message)",
    "",
};

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::array<std::string_view, 13> kLinuxUsage = {
    "Linux options:",
    "  --help       show this text",
    "  --version    show the version",
    "",
    "Settings come from the environment:",
    "  CARDELLO_DIR            the card file's folder",
    "  CARDELLO_LPT1 ... LPT3  the printer queue or device of each port",
    "  CARDELLO_DRIVE_A, _B    the folders of the drives A: and B:",
    "  CARDELLO_SYNC_CONF      the sync settings (~/.config/cardello/sync.conf)",
    "",
    "Run it by its path (./rizo3) or from a folder on PATH; the card file is",
    "kept beside it when that folder can be written. See man rizo3.",
    "",
};

// Parameters are looked at upper-cased and cut to 127 characters; only a-z
// change.
constexpr std::size_t kParamMax = 127;

char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperParam(std::string_view param) {
  std::string upper(param.substr(0, kParamMax));
  for (char& c : upper) c = Capital(c);
  return upper;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Capital(a[i]) != Capital(b[i])) return false;
  }
  return true;
}

bool IsProgramFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

std::string DirectoryText(const fs::path& dir) {
  std::error_code ec;
  // Resolving the directory (not the file) keeps ".." right after a linked
  // directory, where a purely textual clean-up would name another place.
  fs::path resolved = fs::canonical(dir, ec);
  if (ec) resolved = dir.lexically_normal();
  std::string text = resolved.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// "$" + hexadecimal digits into a 16-bit value.
std::optional<std::uint16_t> HexValue(std::string_view text) {
  if (text.size() < 2 || text.front() != '$') return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text.substr(1)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint32_t>(digit);
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

[[noreturn]] void InvalidOption(StartupText& text, std::string_view offending) {
  text.ErrorBeep();
  text.Line(std::string(offending) + std::string(kInvalidOption));
  ShowUsage(text);
}

[[noreturn]] void CardDirFailure(const StartupIo& io, std::string_view message) {
  std::ostream& err = io.err != nullptr ? *io.err : std::cerr;
  err << message << '\n' << std::flush;
  platform::EndProgram(1);
}

// The card file lives away from the program: makes its directory when
// missing and points the file names and the spill files there.
void UseDataDir(const StartupIo& io, const std::string& dir) {
  if (const int error = platform::MakePrivateDirectories(dir); error != 0) {
    CardDirFailure(io, std::string(kCannotMakeDir) + dir + ": " + std::strerror(error));
  }
  const std::string resolved = DirectoryText(dir);
  cardfile::ProgramFiles().SetProgramDir(resolved);
  storage::SetSpillDirectory(resolved);
}

void ShowInfo(InfoOption info, StartupText& text) {
  if (info == InfoOption::kVersion) {
    text.Line("rizo3 (Cardello) " + std::string(rizo3::kVersion));
    return;
  }
  for (std::string_view line : kUsage) text.Line(line);
  for (std::string_view line : kLinuxUsage) text.Line(line);
}

}  // namespace

StartupIo ProcessStartupIo(int argc, char** argv, char** envp) {
  StartupIo io;
  if (argc > 0 && argv[0] != nullptr) io.invoked_as = argv[0];
  for (int i = 1; i < argc; ++i) io.params.emplace_back(argv[i]);
  for (char** entry = envp; entry != nullptr && *entry != nullptr; ++entry) {
    io.environment.emplace_back(*entry);
  }
  std::error_code ec;
  io.current_dir = fs::current_path(ec);
  if (ec) io.current_dir.clear();
  return io;
}

void StartupText::Write(std::string_view bytes) {
  out_ << bytes;
  written_ += bytes;
}

void StartupText::High() {
  if (terminal_) Write(kBold);
}

void StartupText::Low() {
  if (terminal_) Write(kNormal);
  out_.flush();
}

void StartupText::Line(std::string_view text) {
  Write(text);
  Write("\n");
}

void StartupText::ErrorBeep() {
  if (terminal_) {
    Write("\a");
    out_.flush();
  }
  platform::Beep(800, 150);
  platform::Beep(600, 100);
}

std::string PathVariable(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    if (SameIgnoringCase(std::string_view(entry).substr(0, equals), "PATH")) {
      return entry.substr(equals + 1);
    }
  }
  return {};
}

std::optional<std::string> FindProgramDir(std::string_view invoked_as, std::string_view path_variable,
                                          const fs::path& current_dir) {
  if (invoked_as.find('/') != std::string_view::npos) {
    fs::path file(invoked_as);
    if (file.is_relative()) {
      if (current_dir.empty()) return std::nullopt;
      file = current_dir / file;
    }
    if (!IsProgramFile(file)) return std::nullopt;
    return DirectoryText(file.parent_path());
  }
  // Not knowing how it was started, the program looks where DOS would have
  // found it: the current directory first.
  if (invoked_as.empty() && !current_dir.empty() && IsProgramFile(current_dir / kProgramFileName)) {
    return DirectoryText(current_dir);
  }
  const std::string_view name = invoked_as.empty() ? kProgramFileName : invoked_as;
  std::size_t start = 0;
  while (start <= path_variable.size()) {
    std::size_t end = path_variable.find(':', start);
    if (end == std::string_view::npos) end = path_variable.size();
    fs::path dir(std::string(path_variable.substr(start, end - start)));
    start = end + 1;
    // An empty entry is the current directory, as the shell reads it.
    if (dir.empty() || dir.is_relative()) {
      if (current_dir.empty()) continue;
      dir = current_dir / dir;
    }
    if (IsProgramFile(dir / name)) return DirectoryText(dir);
  }
  return std::nullopt;
}

std::optional<InfoOption> InfoOptionOf(const std::vector<std::string>& params) {
  for (const std::string& param : params) {
    if (param == kHelpOption) return InfoOption::kHelp;
  }
  for (const std::string& param : params) {
    if (param == kVersionOption) return InfoOption::kVersion;
  }
  return std::nullopt;
}

void WriteBanner(StartupText& text) {
  text.High();
  text.Line(kBannerLine1);
  text.Line(kBannerLine2);
  text.Low();
}

void LocateProgramFiles(const StartupIo& io, StartupText& text) {
  if (const std::optional<std::string> named = NamedDataDir(io.environment, io.current_dir)) {
    UseDataDir(io, *named);
    return;
  }
  const std::optional<std::string> dir =
      FindProgramDir(io.invoked_as, PathVariable(io.environment), io.current_dir);
  if (!dir) {
    for (int i = 0; i < 3; ++i) text.ErrorBeep();
    CardDirFailure(io, std::string(kNotFoundLine1) + "\n" + std::string(kNotFoundLine2));
  }
  const bool writable = io.dir_writable ? io.dir_writable(*dir) : platform::DirectoryWritable(*dir);
  if (KeepsCardFileBeside(*dir, writable)) {
    cardfile::ProgramFiles().SetProgramDir(*dir);
    return;
  }
  const std::optional<std::string> user_dir = UserDataDir(io.environment, platform::AccountHomeDirectory());
  if (!user_dir) CardDirFailure(io, kNoHome);
  UseDataDir(io, *user_dir);
}

StartMode ParseOptions(const std::vector<std::string>& params, resident::ResidentSettings& settings,
                       StartupText& text) {
  if (params.empty()) {
    settings.GoResident = false;
    return StartMode::Normal;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string option = UpperParam(params[i]);
    if (option.size() != 2 || (option[0] != '/' && option[0] != '-')) InvalidOption(text, option);
    switch (option[1]) {
      case 'L':
        settings.GoResident = true;
        break;
      case '1':
        settings.SingleSwapFile = true;
        settings.GoResident = true;
        break;
      case 'H': {
        if (i + 1 >= params.size()) InvalidOption(text, option);
        const std::string given = UpperParam(params[++i]);
        std::string value = given.starts_with('$') ? std::string() : std::string("$");
        value += given;
        const std::optional<std::uint16_t> key = HexValue(value);
        if (!key) InvalidOption(text, value);
        settings.HotKey = *key;
        settings.GoResident = true;
        break;
      }
      case 'D':
        settings.UseEms = false;
        settings.UseXms = false;
        settings.ForceDisk = true;
        settings.GoResident = true;
        break;
      case 'M':
        settings.SwapMessage = false;
        settings.GoResident = true;
        break;
      case 'U':
        settings.GoResident = true;
        RunUnloadCommand(text);
      case 'X':
        settings.UseXms = true;
        settings.PreferEms = false;
        settings.GoResident = true;
        break;
      case '?':
        ShowUsage(text);
      default:
        InvalidOption(text, option);
    }
  }
  return StartMode::Resident;
}

void ShowUsage(StartupText& text) {
  text.High();
  for (std::string_view line : kUsage) text.Line(line);
  text.Low();
  platform::EndProgram(0);
}

int RunProgram(const StartupIo& io) {
  platform::DirectoryLock card_file_lock;  // held until the program ends
  platform::IgnoreFileSizeSignal();
  try {
    resident::ResidentSettings& settings = resident::Resident();
    StartupText text(*io.out, io.out_is_terminal);
    if (const std::optional<InfoOption> info = InfoOptionOf(io.params)) {
      ShowInfo(*info, text);
      return 0;
    }
    settings.ForceDisk = false;
    WriteBanner(text);
    settings.UseXms = true;
    SetStartEnvironment(io.environment);
    LocateProgramFiles(io, text);
    if (ParseOptions(io.params, settings, text) == StartMode::Normal) {
      TakeCardFileLock(card_file_lock, text);
      RunNormalMode();
    } else {
      RunResidentMode(text);
    }
    return 0;
  } catch (const platform::ProgramEnd& end) {
    return end.code;
  }
}

}  // namespace app
