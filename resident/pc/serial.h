// The four serial ports of the simulated PC, at 3F8h, 2F8h, 3E8h and 2E8h
// (the BIOS data area lists the ones the machine has). Each keeps its
// interrupt-enable register (base + 1) and counts the reads of the receive
// buffer (+0), the interrupt identification (+2), the line status (+5) and
// the modem status (+6) registers; any of those reads clears the condition
// the port had pending.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class Machine;
struct PcConfig;

struct Uart {
  std::uint16_t base = 0;
  std::uint8_t ier = 0;
  std::array<int, 8> reads{};
  int ier_writes = 0;
  bool pending = false;
};

class Serial {
 public:
  Serial(Machine& m, const PcConfig& config);

  Uart& port(int index) { return ports_[index]; }
  // Port access; false when no serial port has that address.
  bool In(std::uint16_t port, std::uint8_t* value);
  bool Out(std::uint16_t port, std::uint8_t value);

 private:
  Uart* Find(std::uint16_t port, int* reg);

  std::array<Uart, 4> ports_;
};

}  // namespace pc
