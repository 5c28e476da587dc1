#include "resident/program.h"

#include "platform/exit_chain.h"
#include "resident/kernel.h"
#include "resident/manager.h"
#include "resident/pc/dos.h"
#include "resident/pc/image_globals.h"
#include "resident/pc_calls.h"
#include "resident/resident_settings.h"
#include "resident/swap_store.h"

namespace resident {
namespace {

// The vectors the run-time keeps at start, and the ones it takes over.
constexpr std::uint8_t kRuntimeKept[] = {0x00, 0x02, 0x1B, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
constexpr std::uint8_t kRuntimeHooked[] = {0x00, 0x02, 0x1B, 0x23, 0x24, 0x75};
constexpr std::uint16_t kScratchSlot = 80;

// The program's code as loaded: bytes that differ from place to place, so
// that an image brought back in the wrong place or half exchanged shows.
std::uint8_t CodeByte(std::uint32_t offset) {
  return static_cast<std::uint8_t>((offset * 131u + 7u) ^ (offset >> 9));
}

void BindProgramCode(const Site& s) {
  pc::Machine& m = *s.machine;
  for (std::size_t i = 0; i < std::size(kRuntimeHooked); ++i) {
    const std::uint8_t n = kRuntimeHooked[i];
    m.Bind(s.Code(static_cast<std::uint16_t>(code::kRuntimeHandlers + 16 * i)), [n](pc::Regs& r) {
      // A critical error fails the call; the run-time reports it as an I/O
      // error. The other vectors need no work of ours.
      if (n == 0x24) r.set_al(3);
    });
  }
  m.Bind(s.Code(code::kHotKeyProc), [](pc::Regs&) {
    const Site& live = CurrentSite();
    if (live.hot_key_proc) live.hot_key_proc();
  });
  m.Bind(s.Code(code::kUnloadPopup), [](pc::Regs&) { UnloadPopup(CurrentSite()); });
}

void LoadImage(const Site& s) {
  pc::Memory& mem = s.mem();
  const std::uint32_t kernel = pc::Linear(s.seg.kernel(), 0);
  mem.Fill(kernel, kKernelParas * 16u, 0);
  const std::uint32_t code = pc::Linear(s.seg.code(), 0);
  for (std::uint32_t i = 0; i < kCodeParas * 16u; ++i) mem.SetByte(code + i, CodeByte(i));
  mem.Fill(pc::Linear(s.seg.data(), 0), (kDataParas + kStackParas) * 16u, 0);
  LoadKernel(s.kernel());
  BindProgramCode(s);
}

}  // namespace

Site& CurrentSite() {
  static Site site;
  return site;
}

pc::FarPtr Site::Scratch(std::string_view text, std::uint16_t slot) const {
  const pc::FarPtr at = Data(static_cast<std::uint16_t>(mgr::kScratch + slot * kScratchSlot));
  mem().SetAsciiz(at.linear(), text.substr(0, kScratchSlot - 1));
  return at;
}

void RegisterImageVariables() {
  pc::RegisterImageVariable(&CurrentSite);
  pc::RegisterImageVariable(&Resident);
  pc::RegisterImageGlobal({reinterpret_cast<const void*>(&platform::SetExitHandler),
                           [] { return std::make_shared<platform::ExitHandler>(); },
                           [](void* stored) {
                             auto& kept = *static_cast<platform::ExitHandler*>(stored);
                             platform::ExitHandler live = platform::GetExitHandler();
                             platform::SetExitHandler(std::move(kept));
                             kept = std::move(live);
                           },
                           [] { platform::SetExitHandler({}); }});
}

int RunOnPc(pc::Machine& m, const Text& text, const std::function<int()>& main,
            const std::vector<std::string>& environment) {
  RegisterImageVariables();
  // The caller's own variables wait while the program runs.
  pc::NativeImage caller = pc::TakeImageGlobals();
  struct GiveBack {
    pc::NativeImage& caller;
    ~GiveBack() {
      pc::ResetImageGlobals();
      pc::ExchangeImageGlobals(caller);
    }
  } give_back{caller};

  pc::ExecRequest request;
  request.name = "RIZO3";
  request.min_paras = kMinProgramParas;
  request.environment = environment;
  request.main = [&] {
    Site& s = CurrentSite();
    s.machine = &m;
    s.seg.psp = m.dos().current_psp();
    s.text = text;
    m.cpu().ss = s.seg.stack();
    m.cpu().sp = kStackTop;
    m.cpu().ds = s.seg.data();
    LoadImage(s);
    int code = 0;
    try {
      RuntimeStart(s);
      FindXmsDriver(s);
      ManagerInit(s);
      KernelStart(s);
      code = main();
    } catch (const platform::ProgramEnd& end) {
      code = end.code;
    }
    RuntimeRestoreVectors(s);
    return code;
  };
  return m.dos().Exec(request);
}

void RuntimeStart(const Site& s) {
  pc::Machine& m = *s.machine;
  for (std::size_t i = 0; i < std::size(kRuntimeKept); ++i) {
    s.mem().SetFar(s.Data(static_cast<std::uint16_t>(mgr::kRuntimeVectors + 4 * i)).linear(),
                   calls::GetVector(m, kRuntimeKept[i]));
  }
  for (std::size_t i = 0; i < std::size(kRuntimeHooked); ++i) {
    calls::SetVector(m, kRuntimeHooked[i],
                     s.Code(static_cast<std::uint16_t>(code::kRuntimeHandlers + 16 * i)));
  }
}

void RuntimeRestoreVectors(const Site& s) {
  for (std::size_t i = 0; i < std::size(kRuntimeKept); ++i) {
    calls::SetVector(*s.machine, kRuntimeKept[i],
                     s.mem().Far(s.Data(static_cast<std::uint16_t>(mgr::kRuntimeVectors + 4 * i)).linear()));
  }
}

}  // namespace resident
