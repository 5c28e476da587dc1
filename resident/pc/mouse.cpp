#include "resident/pc/mouse.h"

#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"

namespace pc {
namespace {

constexpr FarPtr kEntry{0x0000, kMouseDriverSeg};

}  // namespace

Mouse::Mouse(Machine& m, const PcConfig& config) : m_(m) {
  m_.Bind(kEntry, [this](Regs& r) { Call(r); });
  Install(config.mouse);
}

void Mouse::Install(bool on) {
  installed_ = on;
  m_.mem().SetVector(0x33, on ? kEntry : FarPtr{});
}

void Mouse::Event(std::uint16_t condition) {
  if (!installed_ || handler_.is_null() || (mask_ & condition) == 0) return;
  Regs r = m_.NewRegs();
  r.ax = condition;
  m_.CallFar(handler_, r);
}

void Mouse::Call(Regs& r) {
  switch (r.ax) {
    case 0x0000:
      level_ = -1;
      mask_ = 0;
      handler_ = {};
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0001:
      if (level_ < 0) ++level_;
      break;
    case 0x0002:
      --level_;
      break;
    case 0x000C:
      mask_ = r.cx;
      handler_ = r.es_dx();
      break;
    case 0x0014: {
      const std::uint16_t old_mask = mask_;
      const FarPtr old_handler = handler_;
      mask_ = r.cx;
      handler_ = r.es_dx();
      r.cx = old_mask;
      r.es = old_handler.seg;
      r.dx = old_handler.off;
      break;
    }
    default:
      break;
  }
}

}  // namespace pc
