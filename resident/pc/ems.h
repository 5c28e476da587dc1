// An expanded memory manager (LIM EMS 4.0) on the simulated PC: the device
// "EMMXXXX0", INT 67h, and a page frame of four 16 KB physical pages at
// E000h. Functions: 40h status, 41h page frame segment, 42h unallocated and
// total pages, 43h allocate, 44h map, 45h deallocate, 46h version, 47h save
// and 48h restore the page map of a handle. AH is 0 on success, otherwise an
// EMS error code.
//
// A mapped page is live in the frame: the frame's bytes are the page's bytes
// until it is unmapped or another page is mapped there. Tests set the free
// page count, make a chosen later call of a function fail, and read pages.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "resident/pc/far_ptr.h"
#include "resident/pc/regs.h"

namespace pc {

class Machine;
struct PcConfig;

inline constexpr std::uint32_t kEmsPageSize = 16384;

class Ems {
 public:
  Ems(Machine& m, const PcConfig& config);

  bool installed() const { return installed_; }
  // Loads the manager with `pages` free pages (or unloads it).
  void Install(bool on, std::uint16_t pages);
  void SetFreePages(std::uint16_t pages) { total_ = static_cast<std::uint16_t>(Allocated() + pages); }
  std::uint16_t FreePages() const { return static_cast<std::uint16_t>(total_ - Allocated()); }
  // A frame segment of 0, as a manager without a frame reports.
  void SetNoFrame(bool none) { no_frame_ = none; }
  // The n-th later call of `function` (AH) fails (n from 1).
  void FailCall(std::uint8_t function, int nth) { fail_[function] = nth; }

  int Handles() const { return static_cast<int>(handles_.size()); }
  // The bytes of a handle's pages (the frame written back first).
  std::vector<std::uint8_t> Contents(std::uint16_t handle);
  // Which logical page of which handle each physical page shows.
  struct Mapping {
    std::uint16_t handle = 0;
    std::uint16_t page = 0;
    bool operator==(const Mapping&) const = default;
  };
  std::optional<Mapping> Mapped(int physical) const { return frame_[physical]; }

 private:
  void Call(Regs& r);
  std::uint16_t Allocated() const;
  void Unmap(int physical);
  void Map(int physical, Mapping mapping);
  bool Fails(std::uint8_t function);

  Machine& m_;
  bool installed_ = false;
  bool no_frame_ = false;
  std::uint16_t total_ = 0;
  std::uint16_t next_handle_ = 1;
  std::map<std::uint16_t, std::vector<std::uint8_t>> handles_;
  std::array<std::optional<Mapping>, 4> frame_{};
  std::map<std::uint16_t, std::array<std::optional<Mapping>, 4>> saved_;
  std::map<std::uint8_t, int> fail_;
};

}  // namespace pc
