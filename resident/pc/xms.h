// An extended memory driver (XMS 2.0) on the simulated PC, found through
// INT 2Fh (AX = 4300h answers AL = 80h, AX = 4310h gives the entry in ES:BX)
// and called far at its entry with the function in AH: 00h version, 08h free
// memory (AX the largest block, DX the total, in KB; AX = 0 and BL = A0h
// when none is free), 09h allocate DX KB (AX = 1, DX the handle), 0Ah free
// handle DX, 0Bh move (DS:SI at the 16-byte move block: 32-bit length, which
// must be even, source handle, 32-bit source offset, destination handle,
// 32-bit destination offset; handle 0 means conventional memory and then the
// offset is a far pointer). A failure gives AX = 0 and the error in BL.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "resident/pc/far_ptr.h"
#include "resident/pc/regs.h"

namespace pc {

class Machine;
struct PcConfig;

class Xms {
 public:
  Xms(Machine& m, const PcConfig& config);

  bool installed() const { return installed_; }
  FarPtr entry() const;
  void Install(bool on, std::uint16_t free_kb);
  void SetFreeKb(std::uint16_t kb) { total_kb_ = static_cast<std::uint16_t>(AllocatedKb() + kb); }
  std::uint16_t FreeKb() const { return static_cast<std::uint16_t>(total_kb_ - AllocatedKb()); }
  // The n-th later move fails (n from 1).
  void FailMove(int nth) { fail_move_ = nth; }
  void FailAllocate(bool fail) { fail_allocate_ = fail; }
  int Moves() const { return moves_; }

  int Handles() const { return static_cast<int>(blocks_.size()); }
  const std::vector<std::uint8_t>* Block(std::uint16_t handle) const;

 private:
  void Call(Regs& r);
  std::uint16_t AllocatedKb() const;
  std::uint8_t Move(std::uint32_t block_at);

  Machine& m_;
  bool installed_ = false;
  std::uint16_t total_kb_ = 0;
  std::uint16_t next_handle_ = 1;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
  int fail_move_ = 0;
  bool fail_allocate_ = false;
  int moves_ = 0;
};

}  // namespace pc
