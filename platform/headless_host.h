// The headless host, for tests: a scripted queue of keys, a virtual clock that
// only moves when the program waits, recorded tones, and screen dumps.
//
// Keys are delivered in the order pushed. PushDelay(ms) makes the next pushed
// key arrive ms of virtual time after the one before it, so a test can let a
// timed wait run out. When the program wants a key and the queue is empty,
// the dry callback (if any) runs once and may push more; if the queue is still
// empty, input is closed and ReadKey() throws InputExhausted.
//
// Install it with platform::SetHost(&host) (ScopedHeadlessHost does both ends).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace platform {

class HeadlessHost : public Host {
 public:
  HeadlessHost();

  // Script.
  void PushKey(int code);
  void PushKeys(std::initializer_list<int> codes);
  // Each byte of the text as its key code (code page 437 bytes above 127 as
  // kCharBase + byte).
  void PushText(std::string_view text);
  // A mouse button pressed at a screen place (column and row from 1).
  void PushClick(int col, int row, int button = keys::kMouseLeftButton);
  void PushDelay(int ms);
  void OnDry(std::function<void()> callback);
  std::size_t PendingKeys() const { return queue_.size(); }

  // Virtual clock; starts at Monday January 4, 1993, 10:00:00.
  void SetNow(const DateTime& now);
  void Advance(int ms);

  // Screen dumps, read from the live cells. Rows and columns from 1.
  std::string Row(int row) const;                        // 80 glyphs as UTF-8
  std::string Text(int col, int row, int length) const;  // part of a row
  std::uint8_t Char(int col, int row) const;
  std::uint8_t Attr(int col, int row) const;
  std::string Dump() const;  // all 25 rows, each ended by a line break
  int Presents() const { return presents_; }

  // Host.
  void Present(const VideoState& video) override;
  int WaitKey(int timeout_ms) override;
  bool KeyWaiting() override;
  void FlushKeys() override;
  bool InputClosed() override;
  void Sleep(int ms) override;
  std::uint64_t Millis() override { return millis_; }
  DateTime Now() override;
  void Tone(int, int) override {}

 private:
  struct Pending {
    int code;
    std::uint64_t due;  // virtual time at which it is typed
    std::optional<ScreenPlace> place = std::nullopt;
  };

  bool FrontDue() const;
  bool EnsureInput();

  std::deque<Pending> queue_;
  std::uint64_t next_due_ = 0;
  std::function<void()> on_dry_;
  bool in_dry_ = false;
  bool dry_tried_ = false;
  std::uint64_t millis_ = 0;
  DateTime start_;
  int presents_ = 0;
};

// Installs a fresh headless host and a blank colour screen for its lifetime.
class ScopedHeadlessHost {
 public:
  ScopedHeadlessHost();
  ~ScopedHeadlessHost();
  ScopedHeadlessHost(const ScopedHeadlessHost&) = delete;
  ScopedHeadlessHost& operator=(const ScopedHeadlessHost&) = delete;
  HeadlessHost& operator*() { return host_; }
  HeadlessHost* operator->() { return &host_; }

 private:
  HeadlessHost host_;
};

}  // namespace platform
