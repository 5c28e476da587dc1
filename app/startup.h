// Start-up: the banner, finding the program directory, the command line.
//
// The program finds its directory as the shell found the program: started by
// a path ("build/bin/rizo3", "./rizo3", "~/bin/rizo3", a link), it is the
// folder of that path as typed; started by a bare name, it is the first
// directory along PATH that holds a file of that name. Its data files live in
// that directory when it can write there, and in the user's data directory
// otherwise (data_dir.h, which also says how CARDELLO_DIR overrides both).
// Without options it runs the normal mode; with options it sets the resident
// settings and takes the resident path; "--help" and "--version" answer
// before anything else. Every path of the start-up ends with exit code 0,
// except a program directory that cannot be found or a card directory that
// cannot be made (exit code 1, the reason on standard error), a card file
// that another program is changing (exit code 1, card_file_lock.h) and a
// resident start that finds no terminal to stay resident in (exit code 1,
// popup_host.h).
//
// Everything the start-up reads from the process (parameters, environment,
// current directory, standard output and error) comes in a StartupIo, so
// tests can run it on chosen values. Stops go through platform::EndProgram.
//
// The normal mode runs holding the card file's lock (app/card_file_lock.h):
// a start on a card file that another program is using ends with exit code 1
// after saying so, without touching any file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "resident/resident_settings.h"

namespace app {

inline constexpr std::string_view kProgramFileName = "rizo3";

struct StartupIo {
  std::vector<std::string> params;       // the parameters after the program name
  std::vector<std::string> environment;  // "NAME=value" entries
  std::filesystem::path current_dir;     // empty when it cannot be known
  std::ostream* out = nullptr;           // standard output
  bool out_is_terminal = false;          // bold text and the bell only on a terminal
  std::ostream* err = nullptr;           // standard error; std::cerr when not given
  // Whether the program may write a directory; platform::DirectoryWritable
  // when not given.
  std::function<bool(const std::string&)> dir_writable = {};
  // The program's name as it was started (argv[0]); empty when unknown.
  std::string invoked_as = {};
};

// The process's own values.
StartupIo ProcessStartupIo(int argc, char** argv, char** envp);

// Text on standard output with the two intensities and the error beep. On a
// terminal high intensity is bold and the beep rings the bell; elsewhere the
// text is plain and the beep is only recorded (platform::Beep).
class StartupText {
 public:
  StartupText(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void High();
  void Low();
  void Line(std::string_view text);
  void ErrorBeep();
  // Whether the text goes to a terminal.
  bool terminal() const { return terminal_; }
  // Everything written so far, as the terminal was sent it.
  const std::string& written() const { return written_; }

 private:
  void Write(std::string_view bytes);

  std::ostream& out_;
  bool terminal_;
  std::string written_;
};

// The value of PATH; the name matches in any letter case, the first such
// entry wins. Empty when there is none.
std::string PathVariable(const std::vector<std::string>& environment);

// The directory that holds the program file, absolute and ending in "/".
// A name with a "/" in it is a path (relative ones taken from current_dir):
// its folder, when the path names a regular file. A bare name is looked for
// in each PATH entry in order (entries separated by ":", an empty entry the
// current directory, relative ones taken from current_dir). An empty name
// (not known how the program was started) is "rizo3" looked for in the
// current directory first, then along PATH. A match must be a regular file. The file itself
// is not followed through a link: its data lives where it was found.
std::optional<std::string> FindProgramDir(std::string_view invoked_as, std::string_view path_variable,
                                          const std::filesystem::path& current_dir);

// "--help" (the usage and the Linux options) or "--version", when one of the
// parameters is exactly that; nothing otherwise.
enum class InfoOption { kHelp, kVersion };
std::optional<InfoOption> InfoOptionOf(const std::vector<std::string>& params);

// The banner, in high intensity.
void WriteBanner(StartupText& text);

// Fills the file-name table from the directory of the card file (the named
// one, the program directory or the user's data directory, made when
// missing), or reports on standard error that the program files cannot be
// found or the directory cannot be made and ends the program (exit code 1).
void LocateProgramFiles(const StartupIo& io, StartupText& text);

enum class StartMode { Normal, Resident };

// Applies the options in order. Normal: no parameters. Resident: every
// option was valid and the resident path comes next. "/?", "/U" (after the
// unload attempt) and an invalid option end the program.
StartMode ParseOptions(const std::vector<std::string>& params, resident::ResidentSettings& settings,
                       StartupText& text);

// The usage text, then the end of the program.
[[noreturn]] void ShowUsage(StartupText& text);

// The main procedure; returns the exit code.
int RunProgram(const StartupIo& io);

}  // namespace app
