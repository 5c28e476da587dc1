#include "resident/kernel.h"

#include "resident/manager.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc_calls.h"
#include "resident/popup.h"
#include "resident/swap_store.h"

namespace resident {
namespace {

std::uint8_t InDosByte(KernelRef k) { return k.mem().Byte(k.Far(kb::kInDosPtr)); }
std::uint8_t CritErrByte(KernelRef k) { return k.mem().Byte(k.Far(kb::kCritErrPtr)); }

// Counting down: a request lapses when the countdown runs out.
void CountDown(KernelRef k) {
  const std::uint16_t left = static_cast<std::uint16_t>(k.Word(kb::kPopupCountdown) - 1);
  k.SetWord(kb::kPopupCountdown, left);
  if (left == 0) k.SetByte(k.PendingAt(k.Byte(kb::kCurrentPopup)), 0);
  k.m->Sti();
}

void KeyboardHook(KernelRef k, pc::Regs& r) {
  pc::Machine& m = *k.m;
  m.Sti();
  const std::uint8_t shift = m.mem().Byte(pc::Linear(pc::kBdaSeg, pc::bda::kKeyFlags)) & 0x0F;
  const std::uint8_t scan = m.In(0x60);
  const int slot = scan < kb::kScanCodes ? k.Byte(static_cast<std::uint16_t>(kb::kHotKeySlot + scan)) : 0;
  if (slot != 0 && k.Byte(static_cast<std::uint16_t>(kb::kHotKeyShift + scan)) == shift) {
    m.Cli();
    if (k.Byte(kb::kPopupsArmed) == 1 && k.Byte(k.PendingAt(slot)) == 0 && k.Word(kb::kPopupCountdown) == 0) {
      k.SetByte(k.PendingAt(slot), 1);
      k.SetByte(kb::kCurrentPopup, static_cast<std::uint8_t>(slot));
      k.SetWord(kb::kPopupCountdown, k.Word(kb::kCountdownReload));
    }
    m.Sti();
    // The key is swallowed: acknowledged to the keyboard and ended here.
    const std::uint8_t port_b = m.In(0x61);
    m.Out(0x61, static_cast<std::uint8_t>(port_b | 0x80));
    m.Out(0x61, port_b);
    m.Out(0x20, 0x20);
    return;
  }
  const pc::FarPtr previous = k.StartVector(0x09);
  if (k.busy() & kBusyKeyboard) {
    m.CallFar(previous, r);
    return;
  }
  k.SetBusy(kBusyKeyboard, true);
  m.CallInterrupt(previous, r);
  k.SetBusy(kBusyKeyboard, false);
}

void TimerHook(KernelRef k, pc::Regs& r) {
  pc::Machine& m = *k.m;
  const pc::FarPtr previous = k.StartVector(0x08);
  if (k.Word(kb::kPopupCountdown) == 0) {
    m.CallFar(previous, r);
    return;
  }
  if (k.busy() & kBusyTimer) {
    CountDown(k);
    m.CallFar(previous, r);
    return;
  }
  k.SetBusy(kBusyTimer, true);
  m.CallInterrupt(previous, r);
  m.Cli();
  k.SetBusy(kBusyTimer, false);
  if (k.Word(kb::kPopupCountdown) == 0) return;
  if (k.busy() != 0) {
    CountDown(k);
    return;
  }
  TryPopUp(k, r);
}

void KeyServiceHook(KernelRef k, pc::Regs& r) {
  pc::Machine& m = *k.m;
  m.Sti();
  const pc::FarPtr previous = k.StartVector(0x16);
  const bool registered = k.Byte(kb::kRegistered) == 1;
  if (r.ax == kChainQuery || r.ax == kChainQueryArea) {
    if (!registered) {
      m.CallFar(previous, r);
      return;
    }
    k.SetFar(k.DescAt(desc::kPrev), {});
    if (r.ax == kChainQuery) {
      r.ax = 0x0F0F;
      r.es = k.seg;
      r.di = kb::kDescriptor;
    } else {
      r.ax = 0x1F1F;
      m.mem().SetFar(pc::Linear(pc::kBdaSeg, pc::bda::kInterApp), k.Descriptor());
    }
    return;
  }
  if (k.busy() & kBusyKeyService) {
    m.CallFar(previous, r);
    return;
  }
  const std::uint8_t function = r.ah();
  if (function == 0x00 || (function == 0x10 && k.Byte(kb::kEnhancedKeyboard) == 1)) {
    // Wait here, where a pop-up may start, until a key is there.
    for (;;) {
      pc::Regs test = r;
      test.set_ah(function == 0x00 ? 0x01 : 0x11);
      k.SetBusy(kBusyKeyService, true);
      m.CallInterrupt(previous, test);
      k.SetBusy(kBusyKeyService, false);
      if (k.busy() == 0) {
        pc::Regs frame = r;
        TryPopUp(k, frame);
        m.Sti();
      }
      if (!test.zero()) break;
    }
  }
  k.SetBusy(kBusyKeyService, true);
  m.CallInterrupt(previous, r);
  k.SetBusy(kBusyKeyService, false);
  if (k.busy() == 0) {
    pc::Regs frame = r;
    TryPopUp(k, frame);
  }
}

void IdleHook(KernelRef k, pc::Regs& r) {
  pc::Machine& m = *k.m;
  const pc::FarPtr previous = k.StartVector(0x28);
  m.Cli();
  if (k.Word(kb::kPopupCountdown) == 0 || (k.busy() & kBusyIdle)) {
    m.CallFar(previous, r);
    return;
  }
  m.Sti();
  if (InDosByte(k) >= 2 || (k.Byte(kb::kCritErrKnown) == 1 && CritErrByte(k) != 0)) {
    m.CallFar(previous, r);
    return;
  }
  k.SetBusy(kBusyIdle, true);
  m.CallInterrupt(previous, r);
  if (k.Word(kb::kPopupCountdown) == 0 || (k.busy() & kBusyPopup)) {
    k.SetBusy(kBusyIdle, false);
    return;
  }
  k.SetByte(kb::kPopupsArmed, 0);
  k.SetBusy(kBusyIdle, false);
  PopUpSelected(k, r);
}

void BusyWrapper(KernelRef k, std::uint8_t interrupt, std::uint16_t bit, pc::Regs& r) {
  pc::Machine& m = *k.m;
  const pc::FarPtr previous = k.StartVector(interrupt);
  m.Cli();
  if (k.busy() & bit) {
    m.CallFar(previous, r);
    return;
  }
  k.SetBusy(bit, true);
  m.CallInterrupt(previous, r);
  m.Cli();
  k.SetBusy(bit, false);
}

void Bind(KernelRef k, Handler h, pc::NativeCode code) {
  const std::uint16_t offset = static_cast<std::uint16_t>(entry::kHandlers + 16 * static_cast<int>(h));
  k.m->Bind(k.Ptr(offset), std::move(code));
  k.SetWord(static_cast<std::uint16_t>(kb::kHandlerList + 2 * static_cast<int>(h)), offset);
}

}  // namespace

pc::FarPtr KernelRef::StartVector(std::uint8_t interrupt) const {
  const std::uint16_t at = StartVectorAt(interrupt);
  return at == 0 ? pc::FarPtr{} : Far(at);
}

std::uint16_t KernelRef::StartVectorAt(std::uint8_t interrupt) const {
  for (int i = 0; i < kb::kStartVectorCount; ++i) {
    if (kStartVectorInts[i] == interrupt) return static_cast<std::uint16_t>(kb::kStartVectors + 4 * i);
  }
  return 0;
}

pc::FarPtr HandlerEntry(KernelRef k, Handler h) {
  return k.Ptr(k.Word(static_cast<std::uint16_t>(kb::kHandlerList + 2 * static_cast<int>(h))));
}

void LoadKernel(KernelRef k) {
  Bind(k, Handler::kInt05, [k](pc::Regs& r) { BusyWrapper(k, 0x05, kBusyPrintScreen, r); });
  Bind(k, Handler::kInt08, [k](pc::Regs& r) { TimerHook(k, r); });
  Bind(k, Handler::kInt09, [k](pc::Regs& r) { KeyboardHook(k, r); });
  Bind(k, Handler::kInt13, [k](pc::Regs& r) { BusyWrapper(k, 0x13, kBusyDisk, r); });
  Bind(k, Handler::kInt16, [k](pc::Regs& r) { KeyServiceHook(k, r); });
  Bind(k, Handler::kInt25, [k](pc::Regs& r) { BusyWrapper(k, 0x25, kBusyDiskRead, r); });
  Bind(k, Handler::kInt26, [k](pc::Regs& r) { BusyWrapper(k, 0x26, kBusyDiskWrite, r); });
  Bind(k, Handler::kInt28, [k](pc::Regs& r) { IdleHook(k, r); });
  Bind(k, Handler::kInt10, [k](pc::Regs& r) { BusyWrapper(k, 0x10, kBusyVideo, r); });
  Bind(k, Handler::kInt14, [k](pc::Regs& r) { BusyWrapper(k, 0x14, kBusySerial, r); });
  Bind(k, Handler::kInt17, [k](pc::Regs& r) { BusyWrapper(k, 0x17, kBusyPrinter, r); });
  Bind(k, Handler::kNothing, [](pc::Regs&) {});
  Bind(k, Handler::kRemoteEntry, [k](pc::Regs& r) { RemoteEntry(k, r); });
  BindPopupEntries(k);
  BindSwapEntries(k);

  // Initial data.
  k.SetWord(kb::kPrivateStackTop, static_cast<std::uint16_t>(kb::kPrivateStack + 256));
  k.SetByte(kb::kCritErrKnown, 1);
  k.SetByte(kb::kDosThreePlus, 1);
  k.SetByte(kb::kSwapMessages, 1);
  k.SetByte(kb::kMessageAttr, 0x70);
  k.SetByte(kb::kMessageRow, 24);
  k.SetWord(kb::kSwapFileAttr, 0x0006);
  k.SetWord(kb::kCountdownReload, kCountdownTicks);
  k.mem().SetAsciiz(k.At(kb::kSwapInText), kSwapInText);
  k.mem().SetAsciiz(k.At(kb::kSwapOutText), kSwapOutText);
  k.mem().SetAsciiz(k.At(kb::kFatalText), kFatalText);
}

bool NetLoggedIn(KernelRef k) {
  pc::Memory& mem = k.mem();
  const pc::FarPtr request = k.Ptr(kb::kNetRequest);
  const pc::FarPtr reply = k.Ptr(kb::kNetReply);
  mem.SetWord(request.linear(), 1);
  mem.SetByte(request.linear() + 2, 0x46);
  mem.SetWord(reply.linear(), 5);
  mem.SetByte(reply.linear() + 2, 0);
  mem.SetDword(reply.linear() + 3, 0);
  pc::Regs r = k.m->NewRegs();
  r.set_ah(0xE3);
  r.ds = request.seg;
  r.si = request.off;
  r.es = reply.seg;
  r.di = reply.off;
  r = calls::Dos(*k.m, r);
  return r.al() == 0 && mem.Dword(reply.linear() + 3) != 0;
}

void KernelInit(const Site& s) {
  pc::Machine& m = *s.machine;
  const KernelRef k = s.kernel();
  k.SetByte(kb::kNetLoggedInAtLoad, NetLoggedIn(k) ? 1 : 0);
  if (!calls::GetVector(m, 0x33).is_null()) {
    pc::Regs r = m.NewRegs();
    r.ax = 0;
    if (calls::Mouse(m, r).ax == 0xFFFF) k.SetFlag(kMousePresent, true);
  }
  k.SetFar(kb::kProgramDta, calls::GetDta(m));
  const std::uint16_t psp = calls::GetPsp(m);
  k.SetWord(kb::kProgramPsp, psp);
  k.SetWord(kb::kProgramMcb, static_cast<std::uint16_t>(psp - 1));
  k.SetWord(kb::kProgramParas, static_cast<std::uint16_t>(m.mem().Word(pc::Linear(psp, 2)) - psp));
  k.SetWord(kb::kProgramDs, s.seg.data());
  k.SetByte(kb::kEnhancedKeyboard,
            (m.mem().Byte(pc::Linear(pc::kBdaSeg, pc::bda::kKeyStatus3)) & 0x10) ? 1 : 0);
  for (int i = 0; i < kb::kStartVectorCount; ++i) {
    k.SetFar(static_cast<std::uint16_t>(kb::kStartVectors + 4 * i), calls::GetVector(m, kStartVectorInts[i]));
  }
  const pc::Regs version = calls::Dos(m, 0x3000);
  const std::uint8_t major = version.al();
  const std::uint8_t minor = version.ah();
  k.SetWord(kb::kDosVersion, static_cast<std::uint16_t>(major * 256 + minor));
  const pc::FarPtr indos = calls::Dos(m, 0x3400).es_bx();
  k.SetFar(kb::kInDosPtr, indos);
  // Where DOS keeps its critical-error byte, by version.
  pc::FarPtr crit = indos;
  if (major < 2) {
    return;
  } else if (major == 2) {
    crit.off = static_cast<std::uint16_t>(indos.off + 1);
    k.SetByte(kb::kDosThreePlus, 0);
  } else if (major == 3 && minor == 0) {
    crit.off = static_cast<std::uint16_t>(indos.off == 0x019C ? indos.off - 1 : indos.off - 0x01AA);
  } else if ((major == 3 && minor < 10) || major >= 6) {
    k.SetByte(kb::kCritErrKnown, 0);
  } else {
    crit.off = static_cast<std::uint16_t>(indos.off - 1);
  }
  k.SetFar(kb::kCritErrPtr, crit);
}

void KernelStart(const Site& s) {
  KernelInit(s);
  InstallManager(s);
}

void TryPopUp(KernelRef k, pc::Regs& r) {
  pc::Machine& m = *k.m;
  m.Cli();
  if (k.Byte(kb::kPopupsArmed) != 1 || k.Word(kb::kPopupCountdown) == 0 || k.busy() != 0) return;
  k.SetByte(kb::kPopupsArmed, 0);
  m.Sti();
  if (InDosByte(k) != 0 || CritErrByte(k) != 0) {
    // DOS is busy: the request stays pending, without counting down.
    k.SetByte(kb::kPopupsArmed, 1);
    return;
  }
  PopUpSelected(k, r);
}

void PopUpSelected(KernelRef k, pc::Regs& r) {
  k.SetWord(kb::kPopupCountdown, 0);
  const pc::Regs saved = r;
  const pc::Regs saved_cpu = k.m->cpu();
  const int popup = k.Byte(kb::kCurrentPopup);
  k.SetFar(kb::kSelectedProc, k.Far(k.ProcAt(popup)));
  k.SetWord(kb::kSelectedIndex4, static_cast<std::uint16_t>((popup - 1) * 4));
  k.SetWord(kb::kSelectedEntry, static_cast<std::uint16_t>(popup - 1));
  PopUp(k, r);
  k.SetByte(k.PendingAt(popup), 0);
  r = saved;
  k.m->cpu() = saved_cpu;
  k.SetByte(kb::kPopupsArmed, 1);
}

}  // namespace resident
