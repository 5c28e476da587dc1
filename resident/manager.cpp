#include "resident/manager.h"

#include <algorithm>
#include <vector>

#include "platform/exit_chain.h"
#include "resident/kernel.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc_calls.h"
#include "resident/swap_store.h"

namespace resident {
namespace {

constexpr std::uint8_t kForeignMarker[] = {0x53, 0x4B, 0x42, 0x49};
constexpr std::uint8_t kCompareCs[] = {0x8C, 0xCB, 0x3B, 0xC3};
constexpr int kPatchScan = 101;
constexpr int kMaxChain = 64;

void ManagerExitHandler(const Site& s, const platform::ExitHandler& previous);

void InstallExitHandler() {
  const platform::ExitHandler previous = platform::GetExitHandler();
  platform::SetExitHandler([previous] { ManagerExitHandler(CurrentSite(), previous); });
}

bool BytesAt(const pc::Memory& mem, std::uint32_t at, const std::uint8_t (&bytes)[4]) {
  for (int i = 0; i < 4; ++i) {
    if (mem.Byte(at + static_cast<std::uint32_t>(i)) != bytes[i]) return false;
  }
  return true;
}

// A foreign resident program whose timer handler carries the marker compares
// the interrupted code segment with its own and skips its work on a match;
// the jump becomes unconditional so that it never skips ours.
void AdjustForeignTimer(const Site& s) {
  pc::Memory& mem = s.mem();
  const std::uint32_t handler = calls::GetVector(*s.machine, 0x08).linear();
  if (!BytesAt(mem, handler - 4, kForeignMarker) || mem.Byte(handler - 5) == 0xCB) {
    s.SetState(mgr::kForeignTimerUnpatched, false);
    return;
  }
  s.SetState(mgr::kForeignTimerUnpatched, true);
  std::uint32_t at = handler;
  for (int i = 0; i < kPatchScan; ++i) {
    if (BytesAt(mem, at, kCompareCs)) {
      at += 4;
      const std::uint8_t jump = mem.Byte(at);
      if (jump == 0x74 || jump == 0xEB) {
        s.machine->Cli();
        mem.SetByte(at, 0xEB);
        s.machine->Sti();
        s.SetState(mgr::kForeignTimerUnpatched, false);
      }
    }
    ++at;
  }
}

void ManagerExitHandler(const Site& s, const platform::ExitHandler& previous) {
  platform::SetExitHandler(previous);
  if (!s.on_pc() || !s.State(mgr::kManagerInstalled)) return;
  const KernelRef k = s.kernel();
  if (s.State(mgr::kResidentState) && k.Byte(kb::kProgramIn) == 0xFF) {
    // The program ends while popped up. Released, it goes back to the
    // kernel, which brings the foreground back and frees the program. When
    // a later program keeps it from being released, it goes back all the
    // same and stays resident as it was, with this handler in place again:
    // ending through DOS now would leave the foreground swapped out.
    const pc::FarJump back{k.Far(kb::kReentryPoint + 4), k.Word(kb::kReentryPoint),
                           k.Word(kb::kReentryPoint + 2)};
    if (!ReleaseResident(s)) InstallExitHandler();
    throw back;
  }
  UnlinkResident(s);
  DisarmPopups(s);
  if (!(s.State(mgr::kSwapStoreWanted) && k.Byte(kb::kSwapReady) == 1)) UnhookAll(s);
}

pc::FarPtr DescFar(pc::Memory& mem, pc::FarPtr d, std::uint16_t field) { return mem.Far(d.linear() + field); }

}  // namespace

std::string DescriptorName(pc::Memory& mem, pc::FarPtr descriptor) {
  const std::uint32_t text = DescFar(mem, descriptor, desc::kNamePtr).linear();
  const std::uint8_t length = std::min<std::uint8_t>(mem.Byte(text), desc::kNameMax);
  std::string name;
  for (std::uint8_t i = 0; i < length; ++i) name.push_back(static_cast<char>(mem.Byte(text + 1 + i)));
  return name;
}

void ManagerInit(const Site&) { InstallExitHandler(); }

void InstallManager(const Site& s) {
  s.mem().SetFar(s.Data(mgr::kKeepKernel).linear(), QueryKernel(s, 0));
  s.mem().SetFar(s.Data(mgr::kInitialSwapOut).linear(), QueryKernel(s, 1));
  s.SetState(mgr::kManagerInstalled, true);
  InstallHooks(s);
}

void InstallHooks(const Site& s) {
  if (s.State(mgr::kHooksInstalled)) return;
  AdjustForeignTimer(s);
  const KernelRef k = s.kernel();
  struct Hook {
    int slot;
    std::uint8_t interrupt;
    Handler handler;
  };
  std::vector<Hook> hooks = {{1, 0x05, Handler::kInt05},  {2, 0x08, Handler::kInt08},
                             {3, 0x09, Handler::kInt09},  {5, 0x13, Handler::kInt13},
                             {7, 0x16, Handler::kInt16},  {9, 0x25, Handler::kInt25},
                             {10, 0x26, Handler::kInt26}, {11, 0x28, Handler::kInt28}};
  if ((k.Word(kb::kDosVersion) >> 8) >= 10) {
    hooks.push_back({4, 0x10, Handler::kInt10});
    hooks.push_back({6, 0x14, Handler::kInt14});
    hooks.push_back({8, 0x17, Handler::kInt17});
  }
  for (const Hook& hook : hooks) {
    if (!HookVector(s, hook.slot, hook.interrupt, HandlerEntry(k, hook.handler))) {
      s.text.line(kInstallFailedText);
      platform::EndProgram(1);
    }
  }
  k.SetFlag(kQuietSerial, true);
  s.SetState(mgr::kHooksInstalled, true);
}

bool HookVector(const Site& s, int slot, std::uint8_t interrupt, pc::FarPtr handler) {
  const KernelRef k = s.kernel();
  if (slot < 1 || slot > kb::kSlots) return false;
  const std::uint16_t at = k.SlotAt(slot);
  if (k.Byte(static_cast<std::uint16_t>(at + 9)) != 0) return false;
  k.SetByte(at, interrupt);
  k.SetFar(static_cast<std::uint16_t>(at + 1), calls::GetVector(*s.machine, interrupt));
  calls::SetVector(*s.machine, interrupt, handler);
  k.SetFar(static_cast<std::uint16_t>(at + 5), handler);
  k.SetByte(static_cast<std::uint16_t>(at + 9), 1);
  return true;
}

void UnhookAll(const Site& s) {
  const KernelRef k = s.kernel();
  for (int slot = kb::kSlots; slot >= 1; --slot) {
    const std::uint16_t at = k.SlotAt(slot);
    if (k.Byte(static_cast<std::uint16_t>(at + 9)) == 0) continue;
    calls::SetVector(*s.machine, k.Byte(at), k.Far(static_cast<std::uint16_t>(at + 1)));
    k.SetFar(static_cast<std::uint16_t>(at + 1), {});
    k.SetFar(static_cast<std::uint16_t>(at + 5), {});
    k.SetByte(static_cast<std::uint16_t>(at + 9), 0);
  }
}

void UnhookInCopy(const Site& s) {
  const KernelRef k = s.kernel();
  for (int slot = kb::kSlots; slot >= 1; --slot) {
    const std::uint16_t at = k.SlotAt(slot);
    if (k.Byte(static_cast<std::uint16_t>(at + 9)) == 0) continue;
    k.SetIvtCopyVector(k.Byte(at), k.Far(static_cast<std::uint16_t>(at + 1)));
  }
}

int AllocPopup(const Site& s, pc::FarPtr proc, pc::FarPtr stack) {
  const KernelRef k = s.kernel();
  for (int popup = 1; popup <= kb::kPopups; ++popup) {
    if (!k.Far(k.ProcAt(popup)).is_null()) continue;
    k.SetFar(k.ProcAt(popup), proc);
    k.SetFar(k.StackAt(popup), stack);
    k.SetByte(k.PendingAt(popup), 0);
    return popup;
  }
  return 0;
}

bool RegisterHotKey(const Site& s, std::uint16_t code, pc::FarPtr proc, pc::FarPtr stack) {
  const KernelRef k = s.kernel();
  const std::uint8_t scan = static_cast<std::uint8_t>(code);
  if (scan < 1 || scan >= kb::kScanCodes) return false;
  if (k.Byte(static_cast<std::uint16_t>(kb::kHotKeySlot + scan)) != 0) return false;
  const int popup = AllocPopup(s, proc, stack);
  if (popup == 0) return false;
  k.SetByte(static_cast<std::uint16_t>(kb::kHotKeyShift + scan), static_cast<std::uint8_t>(code >> 8));
  k.SetByte(static_cast<std::uint16_t>(kb::kHotKeySlot + scan), static_cast<std::uint8_t>(popup));
  return true;
}

pc::FarPtr FindChainHead(pc::Machine& m) {
  const std::uint32_t area = pc::Linear(pc::kBdaSeg, pc::bda::kInterApp);
  const std::uint32_t saved = m.mem().Dword(area);
  m.mem().SetDword(area, 0);
  pc::Regs r = m.NewRegs();
  r.ax = kChainQuery;
  r.es = 0;
  r.di = 0;
  m.Int(0x16, r);
  pc::FarPtr head;
  if (r.ax == 0x0F0F) {
    head = r.es_di();
    if (head.is_null()) {
      pc::Regs again = m.NewRegs();
      again.ax = kChainQueryArea;
      m.Int(0x16, again);
      if (again.ax == 0x1F1F) head = m.mem().Far(area);
    }
  }
  m.mem().SetDword(area, saved);
  return head;
}

pc::FarPtr FindResident(pc::Machine& m, std::string_view name) {
  pc::FarPtr d = FindChainHead(m);
  for (int i = 0; i < kMaxChain && !d.is_null(); ++i) {
    if (DescriptorName(m.mem(), d) == name) return d;
    d = DescFar(m.mem(), d, desc::kNext);
  }
  return {};
}

bool CheckInstalled(const Site& s) { return !FindResident(*s.machine, kResidentName).is_null(); }

void RegisterResident(const Site& s, std::string_view name, pc::FarPtr unload_proc) {
  const KernelRef k = s.kernel();
  pc::Memory& mem = s.mem();
  if (k.Byte(kb::kRegistered) != 1) {
    const pc::FarPtr self = k.Descriptor();
    const pc::FarPtr head = FindChainHead(*s.machine);
    if (!head.is_null()) {
      mem.SetFar(head.linear() + desc::kPrev, self);
      k.SetFar(k.DescAt(desc::kNext), head);
    } else {
      k.SetFar(k.DescAt(desc::kNext), {});
    }
    const std::string_view cut = name.substr(0, desc::kNameMax);
    k.SetByte(k.DescAt(desc::kName), static_cast<std::uint8_t>(cut.size()));
    for (std::size_t i = 0; i < cut.size(); ++i) {
      k.SetByte(static_cast<std::uint16_t>(k.DescAt(desc::kName) + 1 + i), static_cast<std::uint8_t>(cut[i]));
    }
    k.SetFar(k.DescAt(desc::kNamePtr), k.Ptr(k.DescAt(desc::kName)));
    k.SetFar(k.DescAt(desc::kPrev), {});
    k.SetWord(k.DescAt(desc::kVersion), desc::kVersionValue);
    k.SetFar(k.DescAt(desc::kKernelPtr), k.Ptr(0));
    k.SetByte(kb::kRegistered, 1);
  }
  // The remote entry runs the unload procedure in a pop-up of its own.
  if (unload_proc.is_null()) {
    k.SetFar(k.DescAt(desc::kRemoteEntry), {});
    return;
  }
  k.SetFar(k.DescAt(desc::kRemoteEntry), HandlerEntry(k, Handler::kRemoteEntry));
  const int popup = AllocPopup(s, unload_proc, s.Stack());
  if (popup == 0) {
    k.SetFar(k.DescAt(desc::kRemoteEntry), {});
  } else {
    k.SetByte(kb::kRemotePopup, static_cast<std::uint8_t>(popup));
  }
}

void UnlinkResident(const Site& s) {
  const KernelRef k = s.kernel();
  if (k.Byte(kb::kRegistered) != 1) return;
  pc::Memory& mem = s.mem();
  const pc::FarPtr next = k.Far(k.DescAt(desc::kNext));
  const pc::FarPtr prev = k.Far(k.DescAt(desc::kPrev));
  if (!next.is_null()) mem.SetFar(next.linear() + desc::kPrev, prev);
  if (!prev.is_null()) mem.SetFar(prev.linear() + desc::kNext, next);
  k.SetByte(kb::kRegistered, 0);
}

void ArmPopups(const Site& s) {
  s.kernel().SetByte(kb::kPopupsArmed, 1);
  if (!s.State(mgr::kInt3FSaved)) {
    s.kernel().SetFar(kb::kProgramInt3F, calls::GetVector(*s.machine, 0x3F));
    s.SetState(mgr::kInt3FSaved, true);
  }
}

void DisarmPopups(const Site& s) { s.kernel().SetByte(kb::kPopupsArmed, 0); }

void StayResident(const Site& s, std::uint16_t paras, std::uint8_t exit_code, const std::string& name1,
                  const std::string& name2) {
  const KernelRef k = s.kernel();
  const std::uint8_t armed = k.Byte(kb::kPopupsArmed);
  k.SetByte(kb::kPopupsArmed, 0);
  if (!s.State(mgr::kForeignTimerUnpatched)) {
    k.SetWord(kb::kProgramParas, paras);
    s.SetState(mgr::kResidentState, true);
    RuntimeRestoreVectors(s);
    s.SetState(mgr::kSwapStoreWanted, true);
    const pc::FarPtr end{0, static_cast<std::uint16_t>(s.seg.psp + paras)};
    if (SetupSwapStore(s, end, name1, name2)) {
      k.SetByte(kb::kPopupsArmed, armed);
      pc::Regs r = s.machine->NewRegs();
      r.set_al(exit_code);
      s.machine->CallFar(s.mem().Far(s.Data(mgr::kKeepKernel).linear()), r);
    }
  }
  s.SetState(mgr::kResidentState, false);
  k.SetByte(kb::kPopupsArmed, armed);
}

bool CanRelease(const Site& s) {
  if (!s.State(mgr::kResidentState)) return false;
  const KernelRef k = s.kernel();
  const bool copy = k.Byte(kb::kSwapReady) == 1;
  std::vector<std::uint8_t> accepted;
  for (int slot = kb::kSlots; slot >= 1; --slot) {
    const std::uint16_t at = k.SlotAt(slot);
    if (k.Byte(static_cast<std::uint16_t>(at + 9)) == 0) continue;
    const std::uint8_t n = k.Byte(at);
    const pc::FarPtr current = copy ? k.IvtCopyVector(n) : s.mem().Vector(n);
    const bool ours = current == k.Far(static_cast<std::uint16_t>(at + 5));
    if (n != 0x05 && !ours && std::find(accepted.begin(), accepted.end(), n) == accepted.end()) return false;
    accepted.push_back(n);
  }
  return true;
}

bool ReleaseResident(const Site& s) {
  if (!CanRelease(s)) return false;
  DisarmPopups(s);
  s.SetState(mgr::kManagerInstalled, false);
  UnhookInCopy(s);
  UnlinkResident(s);
  s.kernel().SetByte(kb::kUnloadRequested, 1);
  for (std::uint16_t handle = 0; handle < 20; ++handle) calls::Close(*s.machine, handle);
  return true;
}

void UnloadPopup(const Site& s) {
  const KernelRef k = s.kernel();
  k.SetDword(k.DescAt(desc::kRemoteResult), ReleaseResident(s) ? 1 : 0);
}

}  // namespace resident
