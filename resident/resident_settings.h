// The settings of resident mode. They are the program's initial data, changed
// only by the command-line options and never written anywhere; resident mode
// reads them when it goes resident or unloads.
#pragma once

#include <cstdint>

namespace resident {

struct ResidentSettings {
  bool GoResident = false;
  // Alt+Tab: the scan-code form the resident manager binds.
  std::uint16_t HotKey = 0x080F;
  bool SwapMessage = true;
  bool SingleSwapFile = false;
  bool SwapEnabled = true;
  bool UseEms = true;
  // Off in the initial data; the main procedure switches it on before the
  // options are read.
  bool UseXms = false;
  bool PreferEms = true;
  bool ForceDisk = false;

  bool operator==(const ResidentSettings&) const = default;
};

// The program-wide settings.
ResidentSettings& Resident();

}  // namespace resident
