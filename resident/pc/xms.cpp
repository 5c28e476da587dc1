#include "resident/pc/xms.h"

#include <cstring>

#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"

namespace pc {
namespace {

constexpr FarPtr kEntry{0x0000, kXmsDriverSeg};
constexpr std::uint8_t kOutOfMemory = 0xA0;
constexpr std::uint8_t kInvalidHandle = 0xA2;
constexpr std::uint8_t kInvalidSourceHandle = 0xA3;
constexpr std::uint8_t kInvalidSourceOffset = 0xA4;
constexpr std::uint8_t kInvalidDestHandle = 0xA5;
constexpr std::uint8_t kInvalidDestOffset = 0xA6;
constexpr std::uint8_t kInvalidLength = 0xA7;
constexpr std::uint8_t kParityError = 0xA9;

}  // namespace

Xms::Xms(Machine& m, const PcConfig& config) : m_(m) {
  m_.Bind(kEntry, [this](Regs& r) { Call(r); });
  Install(config.xms, config.xms_kb);
}

FarPtr Xms::entry() const { return kEntry; }

void Xms::Install(bool on, std::uint16_t free_kb) {
  installed_ = on;
  total_kb_ = static_cast<std::uint16_t>(AllocatedKb() + free_kb);
}

std::uint16_t Xms::AllocatedKb() const {
  std::uint32_t kb = 0;
  for (const auto& [handle, bytes] : blocks_) kb += static_cast<std::uint32_t>(bytes.size() / 1024);
  return static_cast<std::uint16_t>(kb);
}

const std::vector<std::uint8_t>* Xms::Block(std::uint16_t handle) const {
  const auto it = blocks_.find(handle);
  return it == blocks_.end() ? nullptr : &it->second;
}

std::uint8_t Xms::Move(std::uint32_t block_at) {
  Memory& mem = m_.mem();
  const std::uint32_t length = mem.Dword(block_at);
  const std::uint16_t src_handle = mem.Word(block_at + 4);
  const std::uint32_t src_offset = mem.Dword(block_at + 6);
  const std::uint16_t dst_handle = mem.Word(block_at + 10);
  const std::uint32_t dst_offset = mem.Dword(block_at + 12);
  ++moves_;
  if (fail_move_ > 0 && --fail_move_ == 0) return kParityError;
  if (length % 2 != 0) return kInvalidLength;

  std::vector<std::uint8_t> bytes(length);
  if (src_handle == 0) {
    mem.Read(FarPtr::FromDword(src_offset).linear(), bytes);
  } else {
    const auto it = blocks_.find(src_handle);
    if (it == blocks_.end()) return kInvalidSourceHandle;
    if (std::uint64_t{src_offset} + length > it->second.size()) return kInvalidSourceOffset;
    std::memcpy(bytes.data(), it->second.data() + src_offset, length);
  }
  if (dst_handle == 0) {
    mem.Write(FarPtr::FromDword(dst_offset).linear(), bytes);
  } else {
    const auto it = blocks_.find(dst_handle);
    if (it == blocks_.end()) return kInvalidDestHandle;
    if (std::uint64_t{dst_offset} + length > it->second.size()) return kInvalidDestOffset;
    std::memcpy(it->second.data() + dst_offset, bytes.data(), length);
  }
  return 0;
}

void Xms::Call(Regs& r) {
  std::uint8_t error = 0;
  const std::uint8_t function = r.ah();
  switch (function) {
    case 0x00:
      r.ax = 0x0200;
      r.bx = 0x0300;
      r.dx = 0;
      return;
    case 0x08:
      r.ax = FreeKb();
      r.dx = FreeKb();
      if (r.ax == 0) error = kOutOfMemory;
      break;
    case 0x09:
      if (fail_allocate_ || r.dx > FreeKb()) {
        error = kOutOfMemory;
      } else {
        const std::uint16_t handle = next_handle_++;
        blocks_[handle].assign(std::size_t{r.dx} * 1024, 0);
        r.dx = handle;
      }
      break;
    case 0x0A:
      if (!blocks_.erase(r.dx)) error = kInvalidHandle;
      break;
    case 0x0B:
      error = Move(r.ds_si().linear());
      break;
    default:
      error = 0x80;  // function not implemented
  }
  if (error != 0) {
    r.ax = 0;
    r.set_bl(error);
  } else if (function != 0x08) {
    r.ax = 1;
  }
}

}  // namespace pc
