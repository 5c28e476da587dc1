// A mouse driver on the simulated PC (INT 33h): 00h reset (AX = FFFFh and
// BX = 2 buttons when installed; the cursor hidden, no event handler), 01h
// show and 02h hide the cursor (the usual counter, shown at 0), 0Ch set the
// event handler (CX mask, ES:DX handler) and 14h exchange it (the old mask
// and handler come back in CX and ES:DX). Event() stands for the mouse
// moving or a button: the handler is called far when its mask has one of
// the event's bits.
#pragma once

#include <cstdint>

#include "resident/pc/far_ptr.h"
#include "resident/pc/regs.h"

namespace pc {

class Machine;
struct PcConfig;

class Mouse {
 public:
  Mouse(Machine& m, const PcConfig& config);

  bool installed() const { return installed_; }
  void Install(bool on);
  int cursor_level() const { return level_; }
  bool cursor_shown() const { return level_ >= 0; }
  std::uint16_t handler_mask() const { return mask_; }
  FarPtr handler() const { return handler_; }
  void Event(std::uint16_t condition);

 private:
  void Call(Regs& r);

  Machine& m_;
  bool installed_ = false;
  int level_ = -1;
  std::uint16_t mask_ = 0;
  FarPtr handler_;
};

}  // namespace pc
