// The keys of a pop-up over the shell.
//
// PopupKeys is the host the card browser reads while it is popped up: it
// shows, times and sounds through the terminal host, and gives its keys
// with two changes, as a PC's resident kernel would:
// - first the keys typed after the hot key before the pop-up began (they
//   were typed for the pop-up, so the shell never gets them);
// - never the hot key itself, which the kernel swallows while a pop-up
//   runs. A hot key that a terminal sends as several keys (Alt+Tab is Esc,
//   then Tab) counts when all of them have arrived together.
// A mouse button keeps the screen place the terminal host gave it
// (platform::ClickPlace), however many keys were read ahead of it.
#pragma once

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/shell_host/pc_keys.h"

namespace platform {

// The key codes the terminal host makes of what a terminal sends (UTF-8
// text, controls and key sequences); pieces that make no key give none.
std::vector<int> TerminalKeyCodes(std::string_view bytes);

class PopupKeys final : public Host {
 public:
  PopupKeys(Host& terminal, std::optional<PcKey> hot_key, std::string_view typed_ahead);

  void Present(const VideoState& video) override { terminal_.Present(video); }
  int WaitKey(int timeout_ms) override;
  bool KeyWaiting() override;
  void FlushKeys() override;
  bool InputClosed() override;
  void Sleep(int ms) override { terminal_.Sleep(ms); }
  std::uint64_t Millis() override { return terminal_.Millis(); }
  DateTime Now() override { return terminal_.Now(); }
  void Tone(int hz, int ms) override { terminal_.Tone(hz, ms); }

 private:
  // Drops the hot key where it stands whole at the front; true when a key
  // is ready there (not the start of what may yet be the hot key).
  bool Ready();
  bool StartOfHotKey() const;

  // Reads a key from the terminal host into the queue; false when none came.
  bool Pull(int timeout_ms);
  int Take();

  struct Queued {
    int code;
    std::optional<ScreenPlace> place;
  };
  Host& terminal_;
  std::vector<int> hot_codes_;
  std::deque<Queued> queue_;
};

}  // namespace platform
