// The host boundary: what shows the cells, delivers keys, keeps time and
// sounds beeps. Two hosts exist: the terminal host (ncurses) for the real
// program and the headless host for tests. Without an installed host a null
// host serves: real time, no screen, no keys, silent.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/video.h"

namespace platform {

class Host {
 public:
  virtual ~Host() = default;

  // Shows the cells (a host may skip an unchanged generation).
  virtual void Present(const VideoState& video) = 0;

  // Waits up to timeout_ms for a key and returns it, or -1 when none came.
  virtual int WaitKey(int timeout_ms) = 0;
  // True when a key is waiting; it stays unread.
  virtual bool KeyWaiting() = 0;
  // Drops every waiting key.
  virtual void FlushKeys() = 0;
  // True when no key will ever come again (the reader then gives up).
  virtual bool InputClosed() = 0;

  virtual void Sleep(int ms) = 0;
  virtual std::uint64_t Millis() = 0;
  virtual DateTime Now() = 0;

  virtual void Tone(int hz, int ms) = 0;
};

// The installed host; the null host when none is installed.
Host& CurrentHost();
// Installs a host (nullptr puts the null host back). The caller keeps
// ownership and must uninstall it before destroying it.
void SetHost(Host* host);

// The local time of the machine, for hosts that run on real time.
DateTime RealNow();

}  // namespace platform
