// The pop-up host: the user's shell passed through the terminal, with a
// resident program's pop-up over it.
//
// Start puts the terminal into raw mode, opens the private channel (its
// socket named to the shell in CARDELLO_HOST) and starts the shell in a
// pseudo terminal of the terminal's size. Run then passes every byte the
// shell writes to the terminal unchanged (keeping the shell's screen, see
// shell_screen.h) and every byte typed to the shell, until the shell ends;
// it returns the shell's exit status. A resize of the terminal reaches the
// shell. A hang-up, terminate or interrupt signal ends the run too: the
// shell is hung up on and its status returned.
//
// What the resident program needs comes through the hooks: 18.2 timer ticks
// a second and each typed key as a PC key while a hot key is watched (the
// hot key itself, which the hook swallows, never reaches the shell; when it
// begins with Esc, an Esc is held back for a moment to see what follows it),
// an idle call whenever the shell has nothing more to write (its foreground
// program waits), and every request on the channel from a process of the
// same user (read without blocking the shell: a peer that connects and says
// nothing holds up neither the shell nor the peers after it).
//
// A hook may pop up: EnterPopup shows the shell's screen in the program's
// cells and gives the terminal to the terminal host, where the card browser
// runs and reads its keys through popup_keys.h (first those typed after the
// hot key, which the shell never got; never the hot key). ShowNow shows the
// cells at once (the swap messages). LeavePopup gives the terminal back,
// drops what was typed meanwhile and draws the shell's screen again exactly
// as it was, with the pending resize. Say puts a line of the host's own on
// the shell's screen; Bell rings the terminal's bell.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_host/host_channel.h"
#include "platform/shell_host/pc_keys.h"
#include "platform/shell_host/popup_keys.h"
#include "platform/shell_host/shell_process.h"
#include "platform/shell_host/shell_screen.h"

namespace platform {

class TerminalHost;

struct ShellHostHooks {
  // The watched hot key; none while no pop-up can come.
  std::function<std::optional<PcKey>()> hot_key;
  // A typed key; true when it was the hot key.
  std::function<bool(PcKey)> key;
  // Whether the pop-up the hot key asked for is still to come: until it
  // begins, what is typed after the hot key waits for it.
  std::function<bool()> popup_pending;
  std::function<void()> tick;
  std::function<void()> idle;
  // A checked peer's request; the host closes the connection afterwards.
  std::function<void(int fd, const Frame& request)> request;
};

struct ShellHostOptions {
  int input_fd = 0;
  int output_fd = 1;
  std::vector<std::string> shell;        // the program and its arguments
  std::vector<std::string> environment;  // the shell's, CARDELLO_HOST added
};

inline constexpr std::string_view kHostNeedsTerminalText =
    "Cardello needs a terminal to stay resident in: standard input and output must both be a terminal.";

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
// How long an Esc waits for the rest of a hot key.
inline constexpr int kEscHoldMs = 40;

class ShellHost {
 public:
  explicit ShellHost(ShellHostOptions options);
  ~ShellHost();  // the terminal as it was
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;

  // False with a reason when the host cannot run here. `shown` is what the
  // program wrote on the terminal before (its banner and messages): the
  // shell's screen starts with it at the top, and the terminal is drawn
  // from that screen, so that every later redraw shows what was seen.
  bool Start(std::string* reason, std::string_view shown = {});
  const std::string& channel_path() const { return listener_.path(); }
  int Run(const ShellHostHooks& hooks);

  void EnterPopup(std::optional<PcKey> hot_key);
  void ShowNow();
  // The pop-up reads no more keys: those typed and not read are its own
  // and are dropped, before the shell's screen can show again (leaving the
  // terminal library's screen may show it, a full-screen program's
  // alternate screen coming back with it); what is typed from then on is
  // the shell's.
  void DropPopupKeys();
  void LeavePopup();
  bool in_popup() const { return terminal_ != nullptr; }
  void Say(std::string_view line);
  void Bell();
  // Drops what is typed until the typing pauses for half a second: keys of
  // a burst meant for a pop-up that has ended.
  void DropTypingUntilQuiet();

  const ShellScreen& screen() const { return *screen_; }

 private:
  void ReadShell(bool* wrote);
  void WriteShell();
  void TakeInput(const ShellHostHooks& hooks);
  void FollowSize();
  void WriteOut(std::string_view bytes);
  void InstallSignals();

  ShellHostOptions options_;
  std::unique_ptr<ShellScreen> screen_;
  ShellProcess shell_;
  HostListener listener_;
  HostPeers peers_;
  std::unique_ptr<TerminalHost> terminal_;
  std::unique_ptr<PopupKeys> keys_;
  bool raw_ = false;
  bool signals_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
  std::string typed_;            // typed, not yet passed on
  bool held_for_popup_ = false;  // typed_ waits for the hot key's pop-up
  bool dropped_ = false;         // DropPopupKeys since the pop-up began
  std::string to_shell_;         // passed on, not yet taken by the shell
  std::optional<std::chrono::steady_clock::time_point> hold_until_;
  std::optional<std::chrono::steady_clock::time_point> quiet_until_;
  bool shell_closed_ = false;
  int rows_ = 24;
  int cols_ = 80;
};

// Whether the termination flag was raised only to leave the pop-up (Ctrl+Q
// or Ctrl+C on a terminal too small for it), taking the answer back.
bool TakePopDownRequest();

// The terminal's size (rows, columns), or none.
std::optional<std::pair<int, int>> TerminalSize(int fd);

}  // namespace platform
