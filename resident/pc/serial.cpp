#include "resident/pc/serial.h"

namespace pc {

Serial::Serial(Machine&, const PcConfig&) {
  const std::uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  for (int i = 0; i < 4; ++i) ports_[i].base = bases[i];
}

Uart* Serial::Find(std::uint16_t port, int* reg) {
  for (Uart& u : ports_) {
    if (port >= u.base && port < u.base + 8) {
      *reg = port - u.base;
      return &u;
    }
  }
  return nullptr;
}

bool Serial::In(std::uint16_t port, std::uint8_t* value) {
  int reg = 0;
  Uart* u = Find(port, &reg);
  if (!u) return false;
  if (reg == 1) {
    *value = u->ier;
    return true;
  }
  ++u->reads[reg];
  if (reg == 0 || reg == 2 || reg == 5 || reg == 6) u->pending = false;
  *value = reg == 2 ? 0x01 : 0x00;  // identification: nothing pending
  return true;
}

bool Serial::Out(std::uint16_t port, std::uint8_t value) {
  int reg = 0;
  Uart* u = Find(port, &reg);
  if (!u) return false;
  if (reg == 1) {
    u->ier = value;
    ++u->ier_writes;
  }
  return true;
}

}  // namespace pc
