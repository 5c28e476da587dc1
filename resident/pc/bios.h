// The BIOS of the simulated PC: the data area at segment 40h and the
// services behind INT 08h (timer), 09h (keyboard), 10h (video), 13h (disk),
// 14h (serial), 16h (keyboard service), 17h (printer), 1Ah (time) and 05h
// (print screen).
//
// The keyboard handler translates scan codes with a US layout into the
// 16-word type-ahead buffer and keeps the shift flags; Ctrl+Break empties the
// buffer and issues INT 1Bh. The video service works on the program's screen
// (platform/video.h): in text modes (0 to 3 and 7) functions 02h, 03h, 08h,
// 09h, 0Ah and 0Eh move the cursor and read and write its cells; function 0Fh
// reports the mode, the columns and the page from the data area. A test can
// give any service work to do while it runs (Machine::SetServiceWork), for
// example ticks during a long disk operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "resident/pc/far_ptr.h"
#include "resident/pc/regs.h"

namespace pc {

class Machine;
struct PcConfig;

class Bios {
 public:
  Bios(Machine& m, const PcConfig& config);

  // The BIOS's own handler of an interrupt (its vector at power-on).
  FarPtr Entry(std::uint8_t interrupt) const;

  // The type-ahead buffer: words of scan code (high byte) and character.
  int BufferedKeys() const;
  bool PushKey(std::uint16_t word);
  std::optional<std::uint16_t> PopKey();
  std::optional<std::uint16_t> PeekKey() const;
  void ClearKeys();

  std::uint8_t KeyFlags() const;
  void SetKeyFlags(std::uint8_t flags);
  std::uint32_t TimerCount() const;

  // The word the keyboard handler stores for a make code with the flags.
  static std::uint16_t Translate(std::uint8_t scan, std::uint8_t flags);

 private:
  void Install(std::uint8_t interrupt, std::function<void(Regs&)> code);
  void Timer(Regs& r);
  void Keyboard(Regs& r);
  void Video(Regs& r);
  void KeyService(Regs& r);
  void Service(std::uint8_t interrupt, Regs& r);

  Machine& m_;
  std::map<std::uint8_t, FarPtr> entries_;
};

}  // namespace pc
