// System information (Utilities / System Info): memory, disk, operating
// system and card file figures in a window, until a key is pressed.
//
// The figures are those of platform/system_figures.h: the free memory of
// the pool-sizing rule, the size and free space of the current directory's
// file system, and the kernel release as the operating-system version pair
// ("6.1.0-18-amd64" shows as 6.1). The data file is CARD.DAT of the
// program's directory, its size as the disk has it now (pages still
// buffered are not in it), -1 when it cannot be opened; the number of cards
// is the length of the browse list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace utilities {

struct SystemInfoFigures {
  std::int64_t free_memory = 0;
  std::int64_t disk_size = 0;
  std::int64_t disk_free = 0;
  int os_major = 0;
  int os_minor = 0;
  std::string data_file_name;  // the name part, as "CARD"
  std::int64_t data_file_size = -1;
  std::int32_t cards = 0;
};

// The figures now.
SystemInfoFigures GatherSystemInfo();

// The seven lines of the window, rows 13 to 19 at column 23.
std::vector<std::string> SystemInfoLines(const SystemInfoFigures& figures);

void ShowSystemInfo();

}  // namespace utilities
