#include "resident/popup.h"

#include "platform/exit_chain.h"
#include "resident/kernel.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc_calls.h"
#include "resident/swap_store.h"

namespace resident {
namespace {

constexpr std::uint8_t kIntsFromStart[] = {0x02, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
                                           0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x75};

bool DiskStore(KernelRef k) { return !k.Flag(kSwapInEms) && !k.Flag(kSwapInXms); }

// DOS 2 keeps its PSP calls apart from the critical-error state only while
// the critical-error byte is set.
void SetPspAsDos2Wants(KernelRef k, std::uint16_t psp) {
  const bool dos2 = k.Byte(kb::kDosThreePlus) == 0;
  const std::uint32_t crit = k.Far(kb::kCritErrPtr).linear();
  if (dos2) k.mem().SetByte(crit, 0xFF);
  calls::SetPsp(*k.m, psp);
  if (dos2) k.mem().SetByte(crit, 0);
}

std::uint16_t GetPspAsDos2Wants(KernelRef k) {
  const bool dos2 = k.Byte(kb::kDosThreePlus) == 0;
  const std::uint32_t crit = k.Far(kb::kCritErrPtr).linear();
  if (dos2) k.mem().SetByte(crit, 0xFF);
  const std::uint16_t psp = calls::GetPsp(*k.m);
  if (dos2) k.mem().SetByte(crit, 0);
  return psp;
}

void UsePrivateStack(KernelRef k) {
  k.m->cpu().ss = k.seg;
  k.m->cpu().sp = k.Word(kb::kPrivateStackTop);
}

void SetPopupHandlers(KernelRef k) {
  calls::SetVector(*k.m, 0x1B, k.Ptr(entry::kBreakHook));
  calls::SetVector(*k.m, 0x23, k.Ptr(entry::kBreakHook));
  calls::SetVector(*k.m, 0x24, k.Ptr(entry::kCritErrHook));
}

void ExchangeVectorTable(KernelRef k) {
  k.m->Cli();
  k.mem().Swap(0, k.At(kb::kIvtCopy), 1024);
  k.m->Sti();
}

std::uint32_t McbAt(KernelRef k) { return pc::Linear(k.Word(kb::kProgramMcb), 0); }

void GiveBackMouseHandler(KernelRef k) {
  if (!k.Flag(kMousePresent)) return;
  pc::Regs r = k.m->NewRegs();
  r.ax = 0x0014;
  r.dx = k.Word(kb::kKeptMouseHandler);
  r.es = k.Word(kb::kKeptMouseHandler + 2);
  r.cx = k.Word(kb::kKeptMouseHandler + 4);
  calls::Mouse(*k.m, r);
}

// The second half of an exchange: the foreground's vector table, memory
// control block, serial ports, message row and mouse handler come back.
void GiveForegroundBack(KernelRef k, bool messages) {
  ExchangeVectorTable(k);
  const std::uint32_t mcb = McbAt(k);
  k.mem().SetByte(mcb, k.Byte(kb::kKeptMcbSignature));
  k.mem().SetWord(mcb + 3, k.Word(kb::kKeptMcbSize));
  if (k.Flag(kQuietSerial)) RestoreSerialPorts(k);
  if (messages) RestoreMessageRow(k);
  k.SetByte(kb::kProgramIn, 0);
  GiveBackMouseHandler(k);
}

void Notify(const std::function<void()>& event) {
  if (event) event();
}

void CritErrHook(KernelRef k, pc::Regs& r) {
  k.SetByte(kb::kCritErrCode, static_cast<std::uint8_t>(150 + (r.di & 0x1F)));
  r.set_al(k.Byte(kb::kDosThreePlus) == 1 ? 3 : 0);
}

void DosHook(KernelRef k, pc::Regs& r) {
  k.SetByte(kb::kCritErrCode, 0);
  pc::Regs call = r;
  k.m->CallInterrupt(k.Far(kb::kKeptInt21), call);
  const std::uint16_t caller_flags = r.flags;
  const std::uint8_t code = k.Byte(kb::kCritErrCode);
  r = call;
  r.flags = caller_flags;
  if (code != 0) {
    r.ax = code;
    r.set_carry(true);
    k.SetByte(kb::kCritErrCode, 0);
  } else {
    r.set_carry(call.carry());
  }
}

}  // namespace

PopupEvents& PopupObserver() {
  static PopupEvents events;
  return events;
}

void BindPopupEntries(KernelRef k) {
  k.m->Bind(k.Ptr(entry::kBreakHook), [](pc::Regs&) {});
  k.m->Bind(k.Ptr(entry::kCritErrHook), [k](pc::Regs& r) { CritErrHook(k, r); });
  k.m->Bind(k.Ptr(entry::kDosHook), [k](pc::Regs& r) { DosHook(k, r); });
  k.SetByte(kb::kBelByte, 0x07);
}

bool SwapIn(KernelRef k) {
  pc::Machine& m = *k.m;
  if (k.Flag(kMousePresent)) {
    pc::Regs r = m.NewRegs();
    r.ax = 0x0014;
    r = calls::Mouse(m, r);
    k.SetWord(kb::kKeptMouseHandler, r.dx);
    k.SetWord(kb::kKeptMouseHandler + 2, r.es);
    k.SetWord(kb::kKeptMouseHandler + 4, r.cx);
  }
  const bool messages = k.Byte(kb::kSwapMessages) == 1;
  if (messages) ShowSwapMessage(k, kb::kSwapInText);
  if (k.Flag(kQuietSerial)) QuietSerialPorts(k);
  k.SetByte(kb::kProgramIn, 0xFF);
  const std::uint32_t mcb = McbAt(k);
  k.SetByte(kb::kKeptMcbSignature, m.mem().Byte(mcb));
  k.SetWord(kb::kKeptMcbSize, m.mem().Word(mcb + 3));
  m.mem().SetByte(mcb, 'Z');
  m.mem().SetWord(mcb + 3, k.Word(kb::kProgramParas));
  ExchangeVectorTable(k);
  SetPopupHandlers(k);
  if (!ExchangeImage(k)) {
    // Nothing came in: the foreground keeps everything.
    GiveForegroundBack(k, messages);
    return false;
  }
  if (messages) RestoreMessageRow(k);
  return true;
}

void SwapOut(KernelRef k) {
  if (k.Byte(kb::kProgramIn) == 0) return;
  const bool messages = k.Byte(kb::kSwapMessages) == 1;
  if (messages) ShowSwapMessage(k, kb::kSwapOutText);
  SetPopupHandlers(k);
  // The foreground cannot come back without its image.
  if (!ExchangeImage(k)) SwapFatal(k);
  GiveForegroundBack(k, messages);
}

void PopUp(KernelRef k, pc::Regs&) {
  pc::Machine& m = *k.m;
  if (k.Byte(kb::kNetLoggedInAtLoad) == 0 && NetLoggedIn(k)) return;
  k.SetBusy(kBusyPopup, true);
  k.SetWord(kb::kForegroundSs, m.cpu().ss);
  k.SetWord(kb::kForegroundSp, m.cpu().sp);
  UsePrivateStack(k);
  k.SetWord(kb::kForegroundPsp, GetPspAsDos2Wants(k));
  SetPspAsDos2Wants(k, k.Word(kb::kProgramPsp));

  bool tried = false;
  bool swapped = false;
  std::uint16_t attributes = 0;
  if (DiskStore(k) && k.Byte(kb::kSwapReady) == 1 &&
      calls::GetAttributes(m, k.Ptr(kb::kSwapFile1), &attributes) != 0) {
    // The stored image is gone: a beep instead of a pop-up.
    std::uint16_t put = 0;
    calls::Write(m, 1, k.Ptr(kb::kBelByte), 1, &put);
  } else {
    tried = true;
    Notify(PopupObserver().popping_up);
    swapped = SwapIn(k);
  }
  if (swapped) {
    const int entry = k.Word(kb::kSelectedEntry) + 1;
    const pc::FarPtr stack = k.Far(k.StackAt(entry));
    m.cpu().ss = stack.seg;
    m.cpu().sp = stack.off;
    k.SetFar(kb::kKeptInt21, calls::GetVector(m, 0x21));
    k.SetByte(kb::kForegroundBreak, calls::GetBreak(m) ? 1 : 0);
    calls::SetBreak(m, false);
    for (std::uint8_t n : kIntsFromStart) calls::SetVector(m, n, k.StartVector(n));
    calls::SetVector(m, 0x3F, k.Far(kb::kProgramInt3F));
    calls::SetVector(m, 0x21, k.Ptr(entry::kDosHook));
    k.SetFar(kb::kForegroundDta, calls::GetDta(m));
    calls::SetDta(m, k.Far(kb::kProgramDta));
    m.cpu().ds = k.Word(kb::kProgramDs);
    k.SetWord(kb::kReentryPoint, m.cpu().ss);
    k.SetWord(kb::kReentryPoint + 2, m.cpu().sp);
    k.SetFar(kb::kReentryPoint + 4, k.Ptr(entry::kReentry));
    if (k.Flag(kMousePresent)) {
      pc::Regs hide = m.NewRegs();
      hide.ax = 0x0002;
      calls::Mouse(m, hide);
    }
    pc::Regs call = m.NewRegs();
    try {
      m.CallFar(k.Far(kb::kSelectedProc), call);
    } catch (const pc::FarJump& jump) {
      // The program ended inside and its manager came back here.
      if (!(jump.target == k.Ptr(entry::kReentry) && jump.ss == k.Word(kb::kReentryPoint) &&
            jump.sp == k.Word(kb::kReentryPoint + 2))) {
        throw;
      }
      m.cpu().ss = jump.ss;
      m.cpu().sp = jump.sp;
    } catch (const platform::ProgramEnd&) {
      // An end that no exit handler brought back here: the foreground
      // still has to come back.
    }
    // Re-entry point.
    Notify(PopupObserver().procedure_done);
    calls::SetVector(m, 0x21, k.Far(kb::kKeptInt21));
    UsePrivateStack(k);
    SwapOut(k);
    if (k.Flag(kMousePresent)) {
      pc::Regs show = m.NewRegs();
      show.ax = 0x0001;
      calls::Mouse(m, show);
    }
    calls::SetDta(m, k.Far(kb::kForegroundDta));
    calls::SetBreak(m, k.Byte(kb::kForegroundBreak) != 0);
  }
  SetPspAsDos2Wants(k, k.Word(kb::kForegroundPsp));
  m.cpu().ss = k.Word(kb::kForegroundSs);
  m.cpu().sp = k.Word(kb::kForegroundSp);
  if (tried) Notify(PopupObserver().popped_down);
  k.SetBusy(kBusyPopup, false);
  if (k.Byte(kb::kUnloadRequested) == 1) FreeResident(k);
}

void RemoteEntry(KernelRef k, pc::Regs& r) {
  if (k.Byte(kb::kRemotePopup) == 0) return;
  const pc::Regs saved = r;
  const pc::Regs saved_cpu = k.m->cpu();
  const int popup = k.Byte(kb::kRemotePopup);
  k.SetByte(kb::kCurrentPopup, static_cast<std::uint8_t>(popup));
  k.SetFar(kb::kSelectedProc, k.Far(k.ProcAt(popup)));
  k.SetWord(kb::kSelectedIndex4, static_cast<std::uint16_t>((popup - 1) * 4));
  k.SetWord(kb::kSelectedEntry, static_cast<std::uint16_t>(popup - 1));
  PopUp(k, r);
  r = saved;
  k.m->cpu() = saved_cpu;
}

void FreeResident(KernelRef k) {
  pc::Machine& m = *k.m;
  const std::uint16_t psp = k.Word(kb::kProgramPsp);
  calls::FreeMemory(m, m.mem().Word(pc::Linear(psp, 0x2C)));
  FreeSwapStore(k);
  calls::FreeMemory(m, psp);
}

void MarkBusySerialPorts(KernelRef k) {
  pc::Machine& m = *k.m;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t base = m.mem().Word(pc::Linear(pc::kBdaSeg, static_cast<std::uint16_t>(2 * i)));
    if (base == 0) continue;
    if (m.In(static_cast<std::uint16_t>(base + 1)) != 0) {
      k.SetByte(static_cast<std::uint16_t>(kb::kSerialTable + 2 * i + 1), 0xFF);
      k.SetByte(static_cast<std::uint16_t>(kb::kSerialTable + 2 * i), 0);
    }
  }
}

void QuietSerialPorts(KernelRef k) {
  pc::Machine& m = *k.m;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t base = m.mem().Word(pc::Linear(pc::kBdaSeg, static_cast<std::uint16_t>(2 * i)));
    const std::uint16_t entry = static_cast<std::uint16_t>(kb::kSerialTable + 2 * i);
    if (base == 0 || k.Byte(static_cast<std::uint16_t>(entry + 1)) == 0xFF) continue;
    const std::uint8_t enabled = m.In(static_cast<std::uint16_t>(base + 1));
    k.SetByte(entry, enabled);
    if (enabled == 0) continue;
    m.Out(static_cast<std::uint16_t>(base + 1), 0);
    for (std::uint16_t reg : {0, 2, 5, 6}) m.In(static_cast<std::uint16_t>(base + reg));
  }
}

void RestoreSerialPorts(KernelRef k) {
  pc::Machine& m = *k.m;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t saved = k.Byte(static_cast<std::uint16_t>(kb::kSerialTable + 2 * i));
    if (saved == 0) continue;
    const std::uint16_t base = m.mem().Word(pc::Linear(pc::kBdaSeg, static_cast<std::uint16_t>(2 * i)));
    m.Out(static_cast<std::uint16_t>(base + 1), saved);
  }
}

}  // namespace resident
