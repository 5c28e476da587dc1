// Pop-ups over a foreground program: every swap medium gives the
// foreground back byte for byte, the hot key pops up only when DOS and the
// BIOS can be interrupted, and the pop-up's own handlers keep the foreground
// safe while it runs.
#include <filesystem>
#include <fstream>

#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "platform/video.h"
#include "resident/kernel.h"
#include "resident/pc/mouse.h"
#include "resident/pc/serial.h"
#include "resident/pc_calls.h"
#include "resident_fixture.h"

namespace residenttest {
namespace {

namespace fs = std::filesystem;
using resident::KernelRef;
using resident::ResidentSettings;
namespace kb = resident::kb;

class Popup : public ResidentFixture {
 public:
  // Goes resident and loads a foreground program after it.
  KernelRef Start(const pc::PcConfig& config, const ResidentSettings& options,
                  std::function<void()> proc = {}) {
    Boot(config);
    if (before_) before_();
    if (!proc)
      proc = [this] {
        if (during_) during_();
      };
    EXPECT_EQ(GoResident(options, std::move(proc)), 0);
    const KernelRef k = *Resident();
    foreground_ = LoadForeground();
    PaintScreen();
    return k;
  }
  // An address inside the foreground's block, which the pop-up swaps out.
  pc::FarPtr ForegroundCode(std::uint16_t offset) const {
    return {offset, static_cast<std::uint16_t>(foreground_.psp + 0x10)};
  }
  // A foreground handler for an interrupt, counting its calls and passing
  // them on.
  int* Hook(std::uint8_t interrupt, pc::FarPtr at) {
    auto calls = std::make_shared<int>(0);
    hooks_.push_back(calls);
    const pc::FarPtr previous = m().mem().Vector(interrupt);
    m().Bind(at, [this, calls, previous](pc::Regs& r) {
      ++*calls;
      if (!previous.is_null()) m().CallFar(previous, r);
    });
    m().mem().SetVector(interrupt, at);
    return calls.get();
  }
  std::vector<std::shared_ptr<int>> hooks_;
  std::function<void()> before_;  // before going resident
  std::function<void()> during_;  // inside each pop-up
  pc::Process foreground_;
};

TEST_F(Popup, EveryMediumGivesTheForegroundBackByteForByte) {
  const struct {
    std::string name;
    pc::PcConfig config;
    ResidentSettings options;
  } cases[] = {
      {"EMS", Config(true, kPlentyPages, false, 0), Options()},
      {"XMS, two areas", Config(false, 0, true, kPlentyKb), Options()},
      {"XMS, one area", Config(false, 0, true, kPlentyKb), Options(OneSwapFile)},
      {"two swap files", Config(false, 0, false, 0), Options(DiskOnly)},
      {"one swap file", Config(false, 0, false, 0), Options(DiskWithOneFile)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    popups_ = 0;
    std::vector<std::uint8_t> image_at_popup;
    std::uint16_t psp_seen = 0;
    bool file2_during = false;
    std::uint8_t counter_seen = 0;
    KernelRef k{};
    k = Start(c.config, c.options, [&] {
      // The program's own image and variables are in.
      const resident::Site& site = resident::CurrentSite();
      psp_seen = site.seg.psp;
      file2_during = fs::exists(swap2());
      image_at_popup = ImageInMemory(k);
      // A variable of the program, changed in every pop-up.
      const std::uint32_t counter = pc::Linear(site.seg.heap(), 0);
      counter_seen = m().mem().Byte(counter);
      m().mem().SetByte(counter, static_cast<std::uint8_t>(counter_seen + 1));
    });
    const Foreground before = ForegroundState();
    const std::vector<std::uint8_t> stored_before = StoredImage(k);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      HotKey();
      m().Tick();
      ASSERT_EQ(popups(), round);
      EXPECT_EQ(psp_seen, k.Word(kb::kProgramPsp));
      EXPECT_EQ(counter_seen, round - 1);  // what the last pop-up left
      EXPECT_FALSE(file2_during);
      EXPECT_TRUE(ForegroundState() == before);
      // The store holds the image as the pop-up left it.
      std::vector<std::uint8_t> left = image_at_popup;
      const resident::ProgramSegments seg{k.Word(kb::kProgramPsp)};
      left[pc::Linear(seg.heap(), 0) - k.At(k.SwapBase())] = static_cast<std::uint8_t>(round);
      EXPECT_EQ(Difference(StoredImage(k), left), "same");
      if (round == 1) {
        EXPECT_EQ(Difference(image_at_popup, stored_before), "same");
      }
      EXPECT_EQ(fs::exists(swap1()), !k.Flag(resident::kSwapInEms) && !k.Flag(resident::kSwapInXms));
      EXPECT_FALSE(fs::exists(swap2()));
    }
    EXPECT_EQ(k.busy(), 0);
    EXPECT_EQ(k.Byte(kb::kPopupsArmed), 1);
    EXPECT_TRUE(m().Faults().empty());
    fs::remove(swap1());
  }
}

TEST_F(Popup, TheHotKeyPopsUpOnlyWhenDosAndTheBiosCanBeInterrupted) {
  const auto disk_operation = [](Popup& f, int ticks) {
    f.m().SetServiceWork(0x13, [&f, ticks](pc::Regs&) { f.m().Tick(ticks); });
    pc::Regs r = f.m().NewRegs();
    r.ax = 0x0201;
    f.m().Int(0x13, r);
    EXPECT_EQ(f.popups(), 0);
  };
  const struct {
    std::string name;
    std::function<void(Popup&)> before;
    std::function<void(Popup&)> act;
    int popups;
  } cases[] = {
      {"an idle machine: on the next tick", {}, [](Popup& f) { f.HotKey(), f.m().Tick(); }, 1},
      {"DOS busy: the request waits without lapsing",
       {},
       [](Popup& f) {
         f.m().dos().SetInDos(1);
         f.HotKey();
         f.m().Tick(100);
         EXPECT_EQ(f.popups(), 0);
         f.m().dos().SetInDos(0);
         f.m().Tick();
       },
       1},
      {"a critical error in progress: the request waits",
       {},
       [](Popup& f) {
         f.m().mem().SetByte(f.m().dos().CritErrPtr(), 1);
         f.HotKey();
         f.m().Tick(50);
         EXPECT_EQ(f.popups(), 0);
         f.m().mem().SetByte(f.m().dos().CritErrPtr(), 0);
         f.m().Tick();
       },
       1},
      {"a disk operation of 35 ticks: after it",
       {},
       [&](Popup& f) {
         f.HotKey();
         disk_operation(f, 35);
         f.m().Tick();
       },
       1},
      {"a disk operation of 36 ticks: the request lapses",
       {},
       [&](Popup& f) {
         f.HotKey();
         disk_operation(f, 36);
         f.m().Tick(50);
       },
       0},
      {"Alt+Shift+Tab is not the hot key",
       {},
       [](Popup& f) {
         f.HotKey(kTab, pc::kAlt | pc::kLeftShift);
         f.m().Tick(5);
         EXPECT_EQ(f.m().bios().PeekKey(), 0x0F00);  // it reached the foreground
       },
       0},
      {"Caps Lock does not matter",
       {},
       [](Popup& f) {
         f.m().bios().SetKeyFlags(pc::kCapsLock);
         f.HotKey();
         f.m().Tick();
       },
       1},
      {"pressed twice: one request, both swallowed",
       {},
       [](Popup& f) {
         f.HotKey();
         f.HotKey();
         f.m().Tick(3);
         EXPECT_EQ(f.m().bios().BufferedKeys(), 0);
       },
       1},
      {"pressed during the pop-up: swallowed",
       {},
       [](Popup& f) {
         f.during_ = [&f] { f.HotKey(); };
         f.HotKey();
         f.m().Tick(50);
         EXPECT_EQ(f.m().bios().BufferedKeys(), 0);
       },
       1},
      {"at the DOS prompt: through the idle interrupt",
       {},
       [](Popup& f) {
         f.HotKey();
         f.m().dos().ConsoleWaitStep();
       },
       1},
      {"the idle interrupt inside another DOS call: no",
       {},
       [](Popup& f) {
         f.m().dos().SetInDos(1);
         f.HotKey();
         f.m().dos().ConsoleWaitStep();
         f.m().dos().SetInDos(0);
       },
       0},
      {"a program waiting for a key through the BIOS",
       {},
       [](Popup& f) {
         f.HotKey();
         int polls = 0;
         f.m().SetPollCallback([&] {
           if (++polls == 3) f.m().PressKey(0x1E);
         });
         pc::Regs r = f.m().NewRegs();
         r.ax = 0x0000;
         f.m().Int(0x16, r);
         EXPECT_EQ(r.ax, 0x1E61);
         f.m().SetPollCallback({});
       },
       1},
      {"a program polling the keyboard",
       {},
       [](Popup& f) {
         f.HotKey();
         pc::Regs r = f.m().NewRegs();
         r.ax = 0x0100;
         f.m().Int(0x16, r);
         EXPECT_TRUE(r.zero());
       },
       1},
      {"logged in to NetWare after going resident: no pop-up",
       {},
       [](Popup& f) {
         f.m().dos().SetNetwork(true, 0x01000005);
         f.HotKey();
         f.m().Tick(3);
       },
       0},
      {"logged in already when it went resident", [](Popup& f) { f.m().dos().SetNetwork(true, 0x01000005); },
       [](Popup& f) {
         f.HotKey();
         f.m().Tick();
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    popups_ = 0;
    during_ = {};
    before_ = [&] {
      if (c.before) c.before(*this);
    };
    const KernelRef k = Start(Config(true, kPlentyPages, false, 0), Options());
    const Foreground before = ForegroundState();
    c.act(*this);
    EXPECT_EQ(popups(), c.popups);
    EXPECT_EQ(k.busy(), 0);
    m().bios().ClearKeys();
    EXPECT_TRUE(ForegroundState() == before);
    EXPECT_TRUE(m().Faults().empty());
  }
}

TEST_F(Popup, ACriticalErrorFailsTheDosCallWithItsCode) {
  const std::string file = dir_.file("A.DAT");
  std::ofstream(file) << "x";
  std::vector<pc::Regs> results;
  during_ = [&] {
    for (int code : {150, 152, 162}) {
      platform::InjectFileFault(platform::FileOp::kReset, file, 1, code);
      pc::Regs r = m().NewRegs();
      r.ax = 0x3D00;
      const pc::FarPtr name = resident::CurrentSite().Scratch(file);
      r.ds = name.seg;
      r.dx = name.off;
      m().Int(0x21, r);
      results.push_back(r);
    }
  };
  Start(Config(true, kPlentyPages, false, 0), Options());
  const pc::FarPtr int24 = m().mem().Vector(0x24);
  HotKey();
  m().Tick();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].carry() && results[1].carry() && results[2].carry());
  EXPECT_EQ(results[0].ax, 150);
  EXPECT_EQ(results[1].ax, 152);
  EXPECT_EQ(results[2].ax, 162);
  EXPECT_EQ(m().dos().CriticalPrompts(), 0);
  EXPECT_EQ(m().mem().Vector(0x24), int24);
  // Outside a pop-up DOS asks the user again.
  platform::InjectFileFault(platform::FileOp::kReset, file, 1, 152);
  pc::Regs r = m().NewRegs();
  r.ax = 0x3D00;
  const pc::FarPtr name{0x0100, 0x8000};
  m().mem().SetAsciiz(name.linear(), file);
  r.ds = name.seg;
  r.dx = name.off;
  m().Int(0x21, r);
  EXPECT_EQ(r.ax, 83);
  EXPECT_EQ(m().dos().CriticalPrompts(), 1);
}

TEST_F(Popup, CtrlBreakIsIgnoredDuringAPopup) {
  int* breaks = nullptr;
  int* ctrl_c = nullptr;
  bool checking_inside = true;
  during_ = [&] {
    m().PressKey(0x46, pc::kCtrl);  // Ctrl+Break
    pc::Regs r = m().NewRegs();
    m().Int(0x23, r);  // what DOS does on Ctrl+C
    checking_inside = (resident::calls::GetBreak(m()));
  };
  Start(Config(true, kPlentyPages, false, 0), Options());
  breaks = Hook(0x1B, ForegroundCode(0x0100));
  ctrl_c = Hook(0x23, ForegroundCode(0x0110));
  resident::calls::SetBreak(m(), true);
  HotKey();
  m().Tick();
  ASSERT_EQ(popups(), 1);
  EXPECT_EQ(*breaks, 0);
  EXPECT_EQ(*ctrl_c, 0);
  EXPECT_FALSE(checking_inside);
  EXPECT_TRUE(resident::calls::GetBreak(m()));
  m().PressKey(0x46, pc::kCtrl);
  EXPECT_EQ(*breaks, 1);
}

TEST_F(Popup, SerialPortsAreQuietedAndRestored) {
  before_ = [&] { m().serial().port(0).ier = 0x01; };  // a serial mouse on COM1
  during_ = [&] {
    const pc::Uart& com1 = m().serial().port(0);
    const pc::Uart& com2 = m().serial().port(1);
    EXPECT_EQ(com1.ier, 0x01);
    EXPECT_EQ(com1.reads, (std::array<int, 8>{}));
    EXPECT_EQ(com2.ier, 0x00);
    EXPECT_EQ(com2.reads, (std::array<int, 8>{1, 0, 1, 0, 0, 1, 1, 0}));
  };
  Start(Config(true, kPlentyPages, false, 0), Options());
  m().serial().port(1).ier = 0x0F;  // a communications program on COM2
  HotKey();
  m().Tick();
  ASSERT_EQ(popups(), 1);
  EXPECT_EQ(m().serial().port(0).ier, 0x01);
  EXPECT_EQ(m().serial().port(1).ier, 0x0F);
}

TEST_F(Popup, TheForegroundsMouseHandlerGetsNoEventsDuringAPopup) {
  pc::PcConfig config = Config(true, kPlentyPages, false, 0);
  config.mouse = true;
  int events = 0;
  int cursor_inside = 0;
  during_ = [&] {
    m().mouse().Event(0x02);
    cursor_inside = m().mouse().cursor_level();
  };
  Start(config, Options());
  m().Bind(ForegroundCode(0x0120), [&](pc::Regs&) { ++events; });
  pc::Regs r = m().NewRegs();
  r.ax = 0x0001;
  m().Int(0x33, r);  // cursor shown
  r = m().NewRegs();
  r.ax = 0x000C;
  r.cx = 0x00FF;
  r.es = ForegroundCode(0x0120).seg;
  r.dx = ForegroundCode(0x0120).off;
  m().Int(0x33, r);
  HotKey();
  m().Tick();
  ASSERT_EQ(popups(), 1);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(cursor_inside, -1);
  EXPECT_EQ(m().mouse().cursor_level(), 0);
  EXPECT_EQ(m().mouse().handler(), ForegroundCode(0x0120));
  EXPECT_EQ(m().mouse().handler_mask(), 0x00FF);
  m().mouse().Event(0x02);
  EXPECT_EQ(events, 1);
}

TEST_F(Popup, VectorsOfALaterProgramAreNotInForceDuringThePopup) {
  pc::FarPtr inside;
  during_ = [&] { inside = m().mem().Vector(0x60); };
  Start(Config(true, kPlentyPages, false, 0), Options());
  const pc::FarPtr before = m().mem().Vector(0x60);
  Hook(0x60, ForegroundCode(0x0130));
  HotKey();
  m().Tick();
  ASSERT_EQ(popups(), 1);
  EXPECT_EQ(inside, before);
  EXPECT_EQ(m().mem().Vector(0x60), ForegroundCode(0x0130));
}

TEST_F(Popup, SwapMessagesOnTheLastRow) {
  const std::string blank(80, ' ');
  const std::string in = "  Swapping in..." + blank.substr(16);
  const std::string out = "  Swapping out..." + blank.substr(17);
  const struct {
    std::string name;
    bool messages;
    std::uint8_t mode;
    std::vector<std::string> seen;
  } cases[] = {
      {"shown in a text mode", true, 3, {in, out}},
      {"switched off by /M", false, 3, {}},
      {"nothing in a graphics mode", true, 0x13, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    std::vector<std::uint8_t> attrs;
    bool capture = false;
    // A program of the machine's that uses EMS too: every exchange passes
    // through it, so it sees the last row while the image moves.
    before_ = [&] {
      const pc::FarPtr manager = m().mem().Vector(0x67);
      m().Bind({0x0000, 0x0280}, [&, manager](pc::Regs& r) {
        if (r.ah() == 0x47 && capture) {
          const std::string row = host_->Row(25);
          if (row != host_->Row(24)) {
            seen.push_back(row);
            attrs.push_back(host_->Attr(3, 25));
          }
        }
        m().CallFar(manager, r);
      });
      m().mem().SetVector(0x67, {0x0000, 0x0280});
    };
    Start(Config(true, kPlentyPages, false, 0),
          Options([&](ResidentSettings& s) { s.SwapMessage = c.messages; }));
    m().mem().SetByte(pc::Linear(pc::kBdaSeg, pc::bda::kVideoMode), c.mode);
    for (int col = 1; col <= 80; ++col) platform::PutChar(col, 24, 'A' + col % 26, 0x1E);
    for (int col = 1; col <= 80; ++col) platform::PutChar(col, 25, 'A' + col % 26, 0x1E);
    const Foreground before = ForegroundState();
    capture = true;
    HotKey();
    m().Tick();
    ASSERT_EQ(popups(), 1);
    EXPECT_EQ(seen, c.seen);
    for (std::uint8_t attr : attrs) EXPECT_EQ(attr, 0x70);
    EXPECT_TRUE(ForegroundState() == before);  // the row and the cursor are back
    popups_ = 0;
  }
}

TEST_F(Popup, ASwapFileDeletedWhileResidentMakesTheHotKeyBeep) {
  const KernelRef k = Start(Config(false, 0, false, 0), Options());
  ASSERT_TRUE(fs::remove(swap1()));
  const Foreground before = ForegroundState();
  HotKey();
  m().Tick();
  EXPECT_EQ(popups(), 0);
  EXPECT_EQ(m().dos().ConsoleOutput(), "\a");
  EXPECT_TRUE(ForegroundState() == before);
  EXPECT_TRUE(Resident().has_value());
  EXPECT_EQ(k.Byte(kb::kPopupsArmed), 1);
  EXPECT_EQ(k.busy(), 0);
}

TEST_F(Popup, AnEmsPageThatCannotBeMappedUndoesTheExchange) {
  const KernelRef k = Start(Config(true, kPlentyPages, false, 0), Options());
  const Foreground before = ForegroundState();
  const std::vector<std::uint8_t> stored = StoredImage(k);
  m().ems().FailCall(0x44, 7);  // in the middle of the image
  HotKey();
  m().Tick();
  EXPECT_EQ(popups(), 0);
  EXPECT_EQ(k.Word(kb::kExchangeError), 4);
  EXPECT_TRUE(ForegroundState() == before);
  EXPECT_EQ(Difference(StoredImage(k), stored), "same");
  HotKey();
  m().Tick();
  EXPECT_EQ(popups(), 1);
  EXPECT_TRUE(ForegroundState() == before);
}

TEST_F(Popup, AFailedExchangeStopsTheMachineAndLeavesNoSwapFile) {
  const struct {
    std::string name;
    pc::PcConfig config;
    ResidentSettings options;
    std::function<void(Popup&)> fail;
  } cases[] = {
      {"an XMS move on the way out", Config(false, 0, true, kPlentyKb), Options(),
       [](Popup& f) { f.during_ = [&f] { f.m().xms().FailMove(1); }; }},
      {"writing the second swap file", Config(false, 0, false, 0), Options(DiskOnly),
       [](Popup& f) {
         platform::InjectFileFault(platform::FileOp::kWrite, f.swap2(), 2, platform::kDosShortWrite);
       }},
      {"reading the single swap file", Config(false, 0, false, 0), Options(DiskWithOneFile),
       [](Popup& f) { platform::InjectFileFault(platform::FileOp::kRead, f.swap1(), 9, 161); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    popups_ = 0;
    during_ = {};
    Start(c.config, c.options);
    c.fail(*this);
    HotKey();
    EXPECT_THROW(m().Tick(), pc::MachineHalted);
    EXPECT_TRUE(m().halted());
    EXPECT_EQ(host_->Row(25).substr(2, 45), "Fatal error swapping between file and memory.");
    EXPECT_FALSE(fs::exists(swap1()));
    EXPECT_FALSE(fs::exists(swap2()));
    EXPECT_THROW(m().Tick(), pc::MachineHalted);
    platform::ClearFileFaults();
  }
}

}  // namespace
}  // namespace residenttest
