#include "resident/pc/ems.h"

#include "resident/pc/dos.h"
#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"

namespace pc {
namespace {

constexpr std::uint8_t kInvalidHandle = 0x83;
constexpr std::uint8_t kNotEnoughPages = 0x88;
constexpr std::uint8_t kLogicalOutOfRange = 0x8A;
constexpr std::uint8_t kPhysicalOutOfRange = 0x8B;
constexpr std::uint8_t kContextSaved = 0x8D;
constexpr std::uint8_t kNoContext = 0x8E;
constexpr std::uint8_t kHardwareFault = 0x81;
constexpr FarPtr kEntry{0x0020, kEmsDriverSeg};

std::uint32_t FrameAt(int physical) { return Linear(kEmsFrameSeg, 0) + physical * kEmsPageSize; }

}  // namespace

Ems::Ems(Machine& m, const PcConfig& config) : m_(m) {
  Memory& mem = m_.mem();
  // Device header: next pointer, attributes (character device), name at 0Ah.
  mem.SetDword(Linear(kEmsDriverSeg, 0), 0xFFFFFFFF);
  mem.SetWord(Linear(kEmsDriverSeg, 4), 0xC000);
  mem.SetAsciiz(Linear(kEmsDriverSeg, 0x0A), "EMMXXXX0");
  m_.Bind(kEntry, [this](Regs& r) { Call(r); });
  Install(config.ems, config.ems_pages);
}

void Ems::Install(bool on, std::uint16_t pages) {
  installed_ = on;
  total_ = static_cast<std::uint16_t>(Allocated() + pages);
  m_.mem().SetVector(0x67, on ? kEntry : FarPtr{});
  m_.dos().SetEmsDevice(on);
}

std::uint16_t Ems::Allocated() const {
  std::uint32_t pages = 0;
  for (const auto& [handle, bytes] : handles_)
    pages += static_cast<std::uint32_t>(bytes.size() / kEmsPageSize);
  return static_cast<std::uint16_t>(pages);
}

bool Ems::Fails(std::uint8_t function) {
  const auto it = fail_.find(function);
  if (it == fail_.end()) return false;
  if (--it->second > 0) return false;
  fail_.erase(it);
  return true;
}

void Ems::Unmap(int physical) {
  if (const std::optional<Mapping> old = frame_[physical]) {
    std::vector<std::uint8_t>& bytes = handles_[old->handle];
    m_.mem().Read(FrameAt(physical), std::span(bytes).subspan(old->page * kEmsPageSize, kEmsPageSize));
  }
  frame_[physical].reset();
  m_.mem().Fill(FrameAt(physical), kEmsPageSize, 0xFF);
}

void Ems::Map(int physical, Mapping mapping) {
  Unmap(physical);
  const std::vector<std::uint8_t>& bytes = handles_[mapping.handle];
  m_.mem().Write(FrameAt(physical), std::span(bytes).subspan(mapping.page * kEmsPageSize, kEmsPageSize));
  frame_[physical] = mapping;
}

std::vector<std::uint8_t> Ems::Contents(std::uint16_t handle) {
  for (int p = 0; p < 4; ++p) {
    if (frame_[p] && frame_[p]->handle == handle) {
      const Mapping keep = *frame_[p];
      Map(p, keep);  // writes the frame back and shows the page again
    }
  }
  const auto it = handles_.find(handle);
  return it == handles_.end() ? std::vector<std::uint8_t>{} : it->second;
}

void Ems::Call(Regs& r) {
  const std::uint8_t function = r.ah();
  if (Fails(function)) {
    r.set_ah(kHardwareFault);
    return;
  }
  std::uint8_t status = 0;
  switch (function) {
    case 0x40:
      break;
    case 0x41:
      r.bx = no_frame_ ? 0 : kEmsFrameSeg;
      break;
    case 0x42:
      r.bx = FreePages();
      r.dx = total_;
      break;
    case 0x43:
      if (r.bx > FreePages()) {
        status = kNotEnoughPages;
      } else {
        const std::uint16_t handle = next_handle_++;
        handles_[handle].assign(std::size_t{r.bx} * kEmsPageSize, 0);
        r.dx = handle;
      }
      break;
    case 0x44: {
      const auto it = handles_.find(r.dx);
      if (it == handles_.end()) {
        status = kInvalidHandle;
      } else if (r.al() > 3) {
        status = kPhysicalOutOfRange;
      } else if (r.bx == 0xFFFF) {
        Unmap(r.al());
      } else if (std::size_t{r.bx} * kEmsPageSize >= it->second.size()) {
        status = kLogicalOutOfRange;
      } else {
        Map(r.al(), {r.dx, r.bx});
      }
      break;
    }
    case 0x45:
      if (!handles_.count(r.dx)) {
        status = kInvalidHandle;
      } else {
        for (int p = 0; p < 4; ++p) {
          if (frame_[p] && frame_[p]->handle == r.dx) {
            frame_[p].reset();
            m_.mem().Fill(FrameAt(p), kEmsPageSize, 0xFF);
          }
        }
        handles_.erase(r.dx);
        saved_.erase(r.dx);
      }
      break;
    case 0x46:
      r.set_al(0x40);
      break;
    case 0x47:
      if (!handles_.count(r.dx)) {
        status = kInvalidHandle;
      } else if (saved_.count(r.dx)) {
        status = kContextSaved;
      } else {
        saved_[r.dx] = frame_;
      }
      break;
    case 0x48: {
      const auto it = saved_.find(r.dx);
      if (!handles_.count(r.dx)) {
        status = kInvalidHandle;
      } else if (it == saved_.end()) {
        status = kNoContext;
      } else {
        const std::array<std::optional<Mapping>, 4> context = it->second;
        saved_.erase(it);
        for (int p = 0; p < 4; ++p) {
          if (context[p] && handles_.count(context[p]->handle)) {
            Map(p, *context[p]);
          } else {
            Unmap(p);
          }
        }
      }
      break;
    }
    default:
      status = 0x84;  // function not defined
  }
  r.set_ah(status);
}

}  // namespace pc
