#include "resident/swap_store.h"

#include <algorithm>
#include <stdexcept>

#include "platform/exit_chain.h"
#include "resident/pc/image_globals.h"
#include "resident/pc_calls.h"
#include "resident/popup.h"
#include "resident/resident_settings.h"

namespace resident {
namespace {

constexpr std::uint32_t kEmsPage = 16384;
constexpr std::uint32_t kDiskPiece = 32768;
constexpr std::uint16_t kExchangeErrorMap = 4;
constexpr std::uint16_t kExchangeErrorDisk = 5;
constexpr std::size_t kSwapNameMax = 67;

std::uint32_t Ceil(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }
std::uint32_t Even(std::uint32_t n) { return (n + 1) & ~1u; }

std::uint32_t ImageBytes(KernelRef k) { return k.Dword(kb::kSwapImageSize); }
pc::FarPtr ImageBase(KernelRef k) { return k.Ptr(k.SwapBase()); }
bool DiskStore(KernelRef k) { return !k.Flag(kSwapInEms) && !k.Flag(kSwapInXms); }

pc::Regs EmsCall(KernelRef k, std::uint8_t function, std::uint16_t bx = 0, std::uint8_t al = 0) {
  pc::Regs r = k.m->NewRegs();
  r.set_ah(function);
  r.set_al(al);
  r.bx = bx;
  r.dx = k.Word(kb::kSwapHandle);
  return calls::Ems(*k.m, r);
}

bool EmsMap(KernelRef k, std::uint16_t page) { return EmsCall(k, 0x44, page, 0).ah() == 0; }

// One move of the XMS driver through the KernelBlock's move block. Handle 0
// is conventional memory, its offset a far pointer.
bool XmsMove(KernelRef k, std::uint32_t length, std::uint16_t src_handle, std::uint32_t src_offset,
             std::uint16_t dst_handle, std::uint32_t dst_offset) {
  k.SetDword(kb::kXmsMove, length);
  k.SetWord(kb::kXmsMove + 4, src_handle);
  k.SetDword(kb::kXmsMove + 6, src_offset);
  k.SetWord(kb::kXmsMove + 10, dst_handle);
  k.SetDword(kb::kXmsMove + 12, dst_offset);
  pc::Regs r = k.m->NewRegs();
  r.set_ah(0x0B);
  r.ds = k.seg;
  r.si = kb::kXmsMove;
  return calls::Xms(*k.m, k.Far(kb::kXmsEntry), r).ax == 1;
}

bool WritePieces(KernelRef k, std::uint16_t handle, pc::FarPtr from, std::uint32_t size) {
  for (std::uint32_t done = 0; done < size; done += kDiskPiece) {
    const std::uint16_t n = static_cast<std::uint16_t>(std::min(kDiskPiece, size - done));
    std::uint16_t put = 0;
    if (calls::Write(*k.m, handle, from.Advanced(done), n, &put) != 0 || put != n) return false;
    k.SetDword(kb::kRemaining, size - done - n);
  }
  return true;
}

bool ReadPieces(KernelRef k, std::uint16_t handle, pc::FarPtr to, std::uint32_t size) {
  for (std::uint32_t done = 0; done < size; done += kDiskPiece) {
    const std::uint16_t n = static_cast<std::uint16_t>(std::min(kDiskPiece, size - done));
    std::uint16_t got = 0;
    if (calls::Read(*k.m, handle, to.Advanced(done), n, &got) != 0 || got != n) return false;
    k.SetDword(kb::kRemaining, size - done - n);
  }
  return true;
}

void DeleteSwapFiles(KernelRef k) {
  for (std::uint16_t name : {kb::kSwapFile1, kb::kSwapFile2}) {
    calls::SetAttributes(*k.m, k.Ptr(name), 0);
    calls::Delete(*k.m, k.Ptr(name));
  }
}

[[noreturn]] void DiskFatal(KernelRef k) {
  k.SetWord(kb::kExchangeError, kExchangeErrorDisk);
  SwapFatal(k);
}

bool EmsExchange(KernelRef k) {
  pc::Memory& mem = k.mem();
  if (EmsCall(k, 0x47).ah() != 0) SwapFatal(k);
  const std::uint32_t size = ImageBytes(k);
  const std::uint32_t base = ImageBase(k).linear();
  const std::uint32_t frame = pc::Linear(k.Word(kb::kEmsFrame), 0);
  const auto exchange_page = [&](std::uint32_t page) {
    const std::uint32_t at = page * kEmsPage;
    mem.Swap(base + at, frame, std::min(kEmsPage, size - at));
  };
  const std::uint32_t pages = Ceil(size, kEmsPage);
  for (std::uint32_t page = 0; page < pages; ++page) {
    if (!EmsMap(k, static_cast<std::uint16_t>(page))) {
      // Half an exchange leaves neither program whole: take back what was
      // exchanged, so both images are as they were.
      k.SetWord(kb::kExchangeError, kExchangeErrorMap);
      for (std::uint32_t back = page; back-- > 0;) {
        if (!EmsMap(k, static_cast<std::uint16_t>(back))) SwapFatal(k);
        exchange_page(back);
      }
      EmsCall(k, 0x48);
      return false;
    }
    exchange_page(page);
    k.SetDword(kb::kRemaining, size - std::min(size, (page + 1) * kEmsPage));
  }
  EmsCall(k, 0x48);
  return true;
}

void XmsTwoAreas(KernelRef k) {
  const std::uint32_t size = ImageBytes(k);
  const std::uint32_t length = Even(size);
  const std::uint16_t handle = k.Word(kb::kSwapHandle);
  const std::uint32_t memory = ImageBase(k).dword();
  const std::uint32_t area_b = size + 1;
  if (!k.Flag(kXmsAreaB)) {
    if (!XmsMove(k, length, 0, memory, handle, area_b)) SwapFatal(k);
    k.SetFlag(kXmsAreaB, true);
    if (!XmsMove(k, length, handle, 0, 0, memory)) SwapFatal(k);
  } else {
    if (!XmsMove(k, length, 0, memory, handle, 0)) SwapFatal(k);
    k.SetFlag(kXmsAreaB, false);
    if (!XmsMove(k, length, handle, area_b, 0, memory)) SwapFatal(k);
  }
}

void XmsSingleArea(KernelRef k) {
  const std::uint32_t size = ImageBytes(k);
  const std::uint16_t handle = k.Word(kb::kSwapHandle);
  const pc::FarPtr base = ImageBase(k);
  const pc::FarPtr buffer = k.Ptr(kExchangeBuffer);
  for (std::uint32_t at = 0; at < size; at += kExchangeBufferSize) {
    const std::uint32_t length = Even(std::min<std::uint32_t>(kExchangeBufferSize, size - at));
    const pc::FarPtr memory = base.Advanced(at);
    k.mem().Move(buffer.linear(), memory.linear(), length);
    if (!XmsMove(k, length, handle, at, 0, memory.dword())) SwapFatal(k);
    if (!XmsMove(k, length, 0, buffer.dword(), handle, at)) SwapFatal(k);
  }
}

void DiskTwoFiles(KernelRef k) {
  pc::Machine& m = *k.m;
  const std::uint32_t size = ImageBytes(k);
  const pc::FarPtr base = ImageBase(k);
  std::uint16_t handle = 0;
  if (calls::Create(m, k.Ptr(kb::kSwapFile2), k.Word(kb::kSwapFileAttr), &handle) != 0) DiskFatal(k);
  k.SetWord(kb::kSwapFileHandle, handle);
  if (!WritePieces(k, handle, base, size) || calls::Close(m, handle) != 0) DiskFatal(k);
  if (calls::Open(m, k.Ptr(kb::kSwapFile1), 0, &handle) != 0) DiskFatal(k);
  k.SetWord(kb::kSwapFileHandle, handle);
  if (!ReadPieces(k, handle, base, size)) DiskFatal(k);
  calls::Close(m, handle);
  calls::SetAttributes(m, k.Ptr(kb::kSwapFile1), 0);
  calls::Delete(m, k.Ptr(kb::kSwapFile1));
  calls::SetAttributes(m, k.Ptr(kb::kSwapFile2), 0);
  calls::Rename(m, k.Ptr(kb::kSwapFile2), k.Ptr(kb::kSwapFile1));
  calls::SetAttributes(m, k.Ptr(kb::kSwapFile1), k.Word(kb::kSwapFileAttr));
}

void DiskSingleFile(KernelRef k) {
  pc::Machine& m = *k.m;
  const pc::FarPtr base = ImageBase(k);
  const pc::FarPtr buffer = k.Ptr(kExchangeBuffer);
  std::uint16_t handle = 0;
  if (calls::Open(m, k.Ptr(kb::kSwapFile1), 2, &handle) != 0) SwapFatal(k);
  k.SetWord(kb::kSwapFileHandle, handle);
  std::uint32_t paragraph = 0;
  std::uint16_t got = 0;
  do {
    if (calls::Read(m, handle, buffer, kExchangeBufferSize, &got) != 0) SwapFatal(k);
    if (got == 0) break;
    const pc::FarPtr memory = base.Advanced(paragraph * 16);
    std::uint16_t put = 0;
    if (calls::SeekTo(m, handle, paragraph * 16) != 0) SwapFatal(k);
    if (calls::Write(m, handle, memory, got, &put) != 0 || put != got) SwapFatal(k);
    k.mem().Move(memory.linear(), buffer.linear(), got);
    paragraph += kExchangeBufferSize / 16;
  } while (got == kExchangeBufferSize);
  if (calls::Close(m, handle) != 0) SwapFatal(k);
}

// What a failing first copy leaves behind is given back before the end.
void ReleaseFailedStore(const Site& s) {
  const KernelRef k = s.kernel();
  if (k.Flag(kSwapInEms)) {
    EmsCall(k, 0x45);
  } else if (k.Flag(kSwapInXms)) {
    pc::Regs r = s.machine->NewRegs();
    r.set_ah(0x0A);
    r.dx = k.Word(kb::kSwapHandle);
    calls::Xms(*s.machine, k.Far(kb::kXmsEntry), r);
  } else {
    DeleteSwapFiles(k);
  }
  k.SetFlag(kSwapInEms, false);
  k.SetFlag(kSwapInXms, false);
  k.SetByte(kb::kEmsInUse, 0);
}

bool RunInitialSwapOut(const Site& s) {
  pc::Regs r = s.machine->NewRegs();
  s.machine->CallFar(s.mem().Far(s.Data(mgr::kInitialSwapOut).linear()), r);
  if (r.ax == 1) return true;
  ReleaseFailedStore(s);
  s.text.line(kSwapAbortText);
  platform::EndProgram(1);
}

}  // namespace

void FindXmsDriver(const Site& s) {
  pc::Machine& m = *s.machine;
  pc::FarPtr driver;
  if (calls::Dos(m, 0x3000).al() >= 3) {
    pc::Regs r = m.NewRegs();
    r.ax = 0x4300;
    m.Int(0x2F, r);
    if (r.al() == 0x80) {
      r = m.NewRegs();
      r.ax = 0x4310;
      m.Int(0x2F, r);
      driver = r.es_bx();
    }
  }
  s.mem().SetFar(s.Data(mgr::kXmsDriver).linear(), driver);
}

pc::FarPtr QueryKernel(const Site& s, std::uint8_t code) {
  pc::Regs r = s.machine->NewRegs();
  r.set_al(code);
  s.machine->CallFar(s.kernel().Ptr(entry::kKernelQuery), r);
  return {r.ax, r.dx};
}

std::int32_t ImageSize(const Site& s, std::uint16_t n) {
  const std::uint32_t end = pc::Linear(static_cast<std::uint16_t>(s.seg.psp + n), 0);
  return static_cast<std::int32_t>(end) - static_cast<std::int32_t>(QueryKernel(s, 2).linear());
}

bool EmsPresent(const Site& s) {
  pc::Machine& m = *s.machine;
  const pc::FarPtr vector = calls::GetVector(m, 0x67);
  if (vector.is_null() || m.mem().Byte(vector) == 0xCF) return false;
  std::uint16_t handle = 0;
  if (calls::Open(m, s.Scratch("EMMXXXX0"), 2, &handle) != 0) return false;
  const auto ioctl = [&](std::uint8_t function) {
    pc::Regs r = m.NewRegs();
    r.ax = static_cast<std::uint16_t>(0x4400 | function);
    r.bx = handle;
    return calls::Dos(m, r);
  };
  bool present = false;
  const pc::Regs info = ioctl(0x00);
  if (!info.carry() && (info.dx & 0x80) != 0) {
    const pc::Regs status = ioctl(0x07);
    present = !status.carry() && status.al() != 0;
  }
  const pc::Regs version = calls::Dos(m, 0x3000);
  if (present && (version.al() > 3 || (version.al() == 3 && version.ah() >= 10))) {
    const pc::Regs remote = ioctl(0x0A);
    if (remote.carry() || (remote.dx & 0x8000) != 0) present = false;
  }
  calls::Close(m, handle);
  return present;
}

bool EmsUsable(const Site& s, std::uint16_t n) {
  const ResidentSettings& settings = Resident();
  const KernelRef k = s.kernel();
  if (!settings.UseEms || !EmsPresent(s) || EmsCall(k, 0x41).ah() != 0) return false;
  if (!settings.PreferEms && XmsUsable(s, n)) return false;
  // EMS always exchanges in place from the first boundary.
  const bool single = k.Flag(kSingleSwapFile);
  k.SetFlag(kSingleSwapFile, false);
  const std::int32_t size = ImageSize(s, n);
  k.SetFlag(kSingleSwapFile, single);
  k.SetWord(kb::kSwapUnits,
            static_cast<std::uint16_t>(Ceil(static_cast<std::uint32_t>(std::max(size, 0)), kEmsPage)));
  const pc::Regs free_pages = EmsCall(k, 0x42);
  if (free_pages.ah() != 0) return false;
  return free_pages.bx >= k.Word(kb::kSwapUnits);
}

bool XmsUsable(const Site& s, std::uint16_t n) {
  const ResidentSettings& settings = Resident();
  const pc::FarPtr driver = s.mem().Far(s.Data(mgr::kXmsDriver).linear());
  if (!settings.UseXms || driver.is_null()) return false;
  if (settings.PreferEms && EmsUsable(s, n)) return false;
  pc::Regs r = s.machine->NewRegs();
  r.set_ah(0x08);
  r = calls::Xms(*s.machine, driver, r);
  if (r.ax == 0) return false;
  std::uint32_t size = static_cast<std::uint32_t>(std::max(ImageSize(s, n), 0));
  if (!s.kernel().Flag(kSingleSwapFile)) size *= 2;
  return r.ax >= Ceil(size, 1024);
}

bool SetupSwapStore(const Site& s, pc::FarPtr end, const std::string& name1, const std::string& name2) {
  pc::Machine& m = *s.machine;
  const KernelRef k = s.kernel();
  MarkBusySerialPorts(k);
  const std::uint16_t n = static_cast<std::uint16_t>(end.seg - s.seg.psp);
  const bool use_ems = EmsUsable(s, n);
  if (use_ems) k.SetFlag(kSingleSwapFile, false);
  const bool use_xms = !use_ems && XmsUsable(s, n);
  const std::int32_t size =
      static_cast<std::int32_t>(end.linear()) - static_cast<std::int32_t>(ImageBase(k).linear());
  if (size <= 0) return false;
  k.SetDword(kb::kSwapImageSize, static_cast<std::uint32_t>(size));

  if (use_ems) {
    const std::uint16_t frame = EmsCall(k, 0x41).bx;
    k.SetWord(kb::kEmsFrame, frame);
    if (frame != 0) {
      k.SetWord(kb::kSwapUnits, static_cast<std::uint16_t>(Ceil(static_cast<std::uint32_t>(size), kEmsPage)));
      pc::Regs r = m.NewRegs();
      r.set_ah(0x43);
      r.bx = k.Word(kb::kSwapUnits);
      r = calls::Ems(m, r);
      if (r.ah() == 0) {
        k.SetWord(kb::kSwapHandle, r.dx);
        k.SetByte(kb::kEmsInUse, 1);
        k.SetFlag(kSwapInEms, true);
        return RunInitialSwapOut(s);
      }
    }
  } else if (use_xms) {
    std::uint32_t bytes = static_cast<std::uint32_t>(size);
    if (!k.Flag(kSingleSwapFile)) bytes *= 2;
    k.SetWord(kb::kSwapUnits, static_cast<std::uint16_t>(Ceil(bytes, 1024)));
    const pc::FarPtr driver = s.mem().Far(s.Data(mgr::kXmsDriver).linear());
    pc::Regs r = m.NewRegs();
    r.set_ah(0x09);
    r.dx = k.Word(kb::kSwapUnits);
    r = calls::Xms(m, driver, r);
    if (r.ax == 1) {
      k.SetWord(kb::kSwapHandle, r.dx);
      k.SetFlag(kSwapInXms, true);
      k.SetFar(kb::kXmsEntry, driver);
      return RunInitialSwapOut(s);
    }
  }

  if (name1.empty() || name1.size() > kSwapNameMax || name2.empty() || name2.size() > kSwapNameMax)
    return false;
  k.mem().SetAsciiz(k.At(kb::kSwapFile1), name1);
  k.mem().SetAsciiz(k.At(kb::kSwapFile2), name2);
  std::uint8_t drive = 0;
  if (name1.size() >= 2 && name1[1] == ':') {
    const char letter =
        (name1[0] >= 'a' && name1[0] <= 'z') ? static_cast<char>(name1[0] - 'a' + 'A') : name1[0];
    drive = static_cast<std::uint8_t>(letter - 'A');
  } else {
    drive = calls::Dos(m, 0x1900).al();
  }
  pc::Regs r = m.NewRegs();
  r.set_ah(0x36);
  r.set_dl(static_cast<std::uint8_t>(drive + 1));
  r = calls::Dos(m, r);
  const std::uint64_t free = r.ax == 0xFFFF ? 0 : std::uint64_t{r.ax} * r.bx * r.cx;
  const std::uint64_t needed =
      std::uint64_t{static_cast<std::uint32_t>(size)} * (k.Flag(kSingleSwapFile) ? 1 : 2);
  k.SetByte(kb::kDiskSwapOk, free > needed ? 1 : 0);
  if (free <= needed) return false;
  return RunInitialSwapOut(s);
}

bool InitialSwapOut(KernelRef k) {
  pc::Machine& m = *k.m;
  const std::uint32_t size = ImageBytes(k);
  const pc::FarPtr base = ImageBase(k);
  k.SetDword(kb::kRemaining, size);
  bool ok = true;
  if (k.Byte(kb::kEmsInUse) == 1) {
    ok = EmsCall(k, 0x47).ah() == 0;
    const std::uint32_t frame = pc::Linear(k.Word(kb::kEmsFrame), 0);
    for (std::uint32_t at = 0; ok && at < size; at += kEmsPage) {
      ok = EmsMap(k, static_cast<std::uint16_t>(at / kEmsPage));
      if (ok) k.mem().Move(frame, base.linear() + at, std::min(kEmsPage, size - at));
    }
    if (ok) EmsCall(k, 0x48);
  } else if (k.Flag(kSwapInXms)) {
    ok = XmsMove(k, Even(size), 0, base.dword(), k.Word(kb::kSwapHandle), 0);
  } else {
    calls::SetAttributes(m, k.Ptr(kb::kSwapFile1), 0);
    calls::SetAttributes(m, k.Ptr(kb::kSwapFile2), 0);
    std::uint16_t handle = 0;
    ok = calls::Create(m, k.Ptr(kb::kSwapFile1), k.Word(kb::kSwapFileAttr), &handle) == 0;
    if (ok) {
      k.SetWord(kb::kSwapFileHandle, handle);
      ok = WritePieces(k, handle, base, size);
      ok = calls::Close(m, handle) == 0 && ok;
    }
  }
  if (ok) k.SetByte(kb::kSwapReady, 1);
  k.mem().Move(k.At(kb::kIvtCopy), 0, 1024);
  return ok;
}

void KeepKernel(KernelRef k, std::uint8_t exit_code) {
  // The program's own objects leave memory with its image.
  k.m->NativeStore(k.At(0)) = pc::TakeImageGlobals();
  const std::uint16_t psp = k.Word(kb::kProgramPsp);
  pc::Regs r = k.m->NewRegs();
  r.ax = static_cast<std::uint16_t>(0x3100 | exit_code);
  r.dx = static_cast<std::uint16_t>((k.seg - psp) + Ceil(k.SwapBase(), 16));
  calls::Dos(*k.m, r);
  throw std::logic_error("DOS returned from keeping a program resident");
}

bool ExchangeImage(KernelRef k) {
  if (k.Flag(kSwapInEms)) {
    if (!EmsExchange(k)) return false;
  } else if (k.Flag(kSwapInXms)) {
    if (k.Flag(kSingleSwapFile)) {
      XmsSingleArea(k);
    } else {
      XmsTwoAreas(k);
    }
  } else if (k.Flag(kSingleSwapFile)) {
    DiskSingleFile(k);
  } else {
    DiskTwoFiles(k);
  }
  pc::ExchangeImageGlobals(k.m->NativeStore(k.At(0)));
  return true;
}

void ShowSwapMessage(KernelRef k, std::uint16_t text_offset) {
  pc::Machine& m = *k.m;
  pc::Regs r = m.NewRegs();
  r.set_ah(0x0F);
  r = calls::Video(m, r);
  const std::uint8_t mode = r.al();
  const std::uint8_t page = r.bh();
  const std::uint8_t columns = std::min<std::uint8_t>(r.ah(), 80);
  k.SetByte(kb::kMessageMode, mode);
  k.SetByte(kb::kMessagePage, page);
  k.SetByte(kb::kMessageColumns, columns);
  if (mode > 3 && mode != 7) return;
  const auto video = [&](std::uint8_t function, std::uint16_t dx = 0, std::uint16_t ax_low = 0,
                         std::uint16_t bl = 0, std::uint16_t cx = 0) {
    pc::Regs v = m.NewRegs();
    v.ax = static_cast<std::uint16_t>((function << 8) | (ax_low & 0xFF));
    v.bx = static_cast<std::uint16_t>((page << 8) | (bl & 0xFF));
    v.cx = cx;
    v.dx = dx;
    return calls::Video(m, v);
  };
  const std::uint8_t row = k.Byte(kb::kMessageRow);
  k.SetByte(kb::kMessageSavedRow, row);
  k.SetWord(kb::kMessageCursor, video(0x03).dx);
  for (std::uint8_t col = 0; col < columns; ++col) {
    video(0x02, static_cast<std::uint16_t>((row << 8) | col));
    k.SetWord(static_cast<std::uint16_t>(kb::kMessageCells + 2 * col), video(0x08).ax);
  }
  const std::uint8_t attr = k.Byte(kb::kMessageAttr);
  video(0x02, static_cast<std::uint16_t>(row << 8));
  video(0x09, 0, ' ', attr, columns);
  const std::string text = k.mem().Asciiz(k.At(text_offset), 127);
  for (std::size_t i = 0; i < text.size() && 2 + i < columns; ++i) {
    video(0x02, static_cast<std::uint16_t>((row << 8) | (2 + i)));
    video(0x09, 0, static_cast<std::uint8_t>(text[i]), attr, 1);
  }
  video(0x02, k.Word(kb::kMessageCursor));
  if (const auto& shown = PopupObserver().swap_message) shown();
}

void RestoreMessageRow(KernelRef k) {
  const std::uint8_t mode = k.Byte(kb::kMessageMode);
  if (mode > 3 && mode != 7) return;
  pc::Machine& m = *k.m;
  const std::uint8_t page = k.Byte(kb::kMessagePage);
  const std::uint8_t row = k.Byte(kb::kMessageSavedRow);
  for (std::uint8_t col = 0; col < k.Byte(kb::kMessageColumns); ++col) {
    pc::Regs v = m.NewRegs();
    v.set_ah(0x02);
    v.set_bh(page);
    v.dx = static_cast<std::uint16_t>((row << 8) | col);
    calls::Video(m, v);
    const std::uint16_t cell = k.Word(static_cast<std::uint16_t>(kb::kMessageCells + 2 * col));
    v = m.NewRegs();
    v.ax = static_cast<std::uint16_t>(0x0900 | (cell & 0xFF));
    v.bx = static_cast<std::uint16_t>((page << 8) | (cell >> 8));
    v.cx = 1;
    calls::Video(m, v);
  }
  pc::Regs v = m.NewRegs();
  v.set_ah(0x02);
  v.set_bh(page);
  v.dx = k.Word(kb::kMessageCursor);
  calls::Video(m, v);
}

void SwapFatal(KernelRef k) {
  ShowSwapMessage(k, kb::kFatalText);
  if (DiskStore(k)) DeleteSwapFiles(k);
  k.m->Halt(std::string(kFatalText));
}

void FreeSwapStore(KernelRef k) {
  if (k.Byte(kb::kSwapReady) == 1) {
    if (k.Flag(kSwapInEms)) {
      EmsCall(k, 0x45);
    } else if (k.Flag(kSwapInXms)) {
      pc::Regs r = k.m->NewRegs();
      r.set_ah(0x0A);
      r.dx = k.Word(kb::kSwapHandle);
      calls::Xms(*k.m, k.Far(kb::kXmsEntry), r);
    } else {
      DeleteSwapFiles(k);
    }
    k.SetByte(kb::kSwapReady, 0);
  }
  k.m->DropNativeStore(k.At(0));
}

void BindSwapEntries(KernelRef k) {
  k.m->Bind(k.Ptr(entry::kKernelQuery), [k](pc::Regs& r) {
    pc::FarPtr answer;
    switch (r.al()) {
      case 0:
        answer = k.Ptr(entry::kKeepKernel);
        break;
      case 1:
        answer = k.Ptr(entry::kInitialSwapOut);
        break;
      default:
        answer = ImageBase(k);
        break;
    }
    r.ax = answer.off;
    r.dx = answer.seg;
  });
  k.m->Bind(k.Ptr(entry::kInitialSwapOut), [k](pc::Regs& r) { r.ax = InitialSwapOut(k) ? 1 : 0; });
  k.m->Bind(k.Ptr(entry::kKeepKernel), [k](pc::Regs& r) { KeepKernel(k, r.al()); });
}

}  // namespace resident
