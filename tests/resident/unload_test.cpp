// Unloading with "/U" through the remote entry, the resident chain, and an
// end of the program while it is popped up.
#include <filesystem>

#include "platform/exit_chain.h"
#include "resident/kernel.h"
#include "resident_fixture.h"

namespace residenttest {
namespace {

namespace fs = std::filesystem;
using resident::KernelRef;
using resident::ResidentSettings;
namespace kb = resident::kb;
namespace desc = resident::desc;

// Both a successful and a refused unload write this first, so the expected outputs below start
// with it.
const std::string kStandBy = "Please stand by ....\nAttempting to unload Cardello\n\n";

class Unloading : public ResidentFixture {
 public:
  // A later program that hooks the keyboard service and passes it on.
  void HookKeyService(pc::FarPtr at) {
    // The old vector is saved before it is replaced. The handler keeps its own copy of it and is
    // bound before the vector points there, so each key service call still reaches the previous
    // owner.
    hooked_previous_ = m().mem().Vector(0x16);
    m().Bind(at, [this, previous = hooked_previous_](pc::Regs& r) { m().CallInterrupt(previous, r); });
    m().mem().SetVector(0x16, at);
  }
  // Puts back the vector saved by HookKeyService, which must have run before; a hook installed in
  // between would be lost.
  void UnhookKeyService() { m().mem().SetVector(0x16, hooked_previous_); }
  pc::FarPtr hooked_previous_;
};

TEST_F(Unloading, NothingResident) {
  Boot();
  // The exit code is 0 even when there is nothing to unload; only the text and the beep tell.
  EXPECT_EQ(Unload(), 0);
  EXPECT_EQ(Output(), kStandBy + "Cardello is not currently resident, can't unload\n\n");
  EXPECT_EQ(beeps(), 1);
}

TEST_F(Unloading, ASecondStartUnloadsTheFirstThroughTheRemoteEntry) {
  const struct {
    std::string name;
    pc::PcConfig config;
    ResidentSettings options;
  } cases[] = {
      {"EMS", Config(true, kPlentyPages, false, 0), Options()},
      {"XMS", Config(false, 0, true, kPlentyKb), Options()},
      {"disk", Config(false, 0, false, 0), Options(DiskOnly)},
  };
  // popups() is not reset between cases, so its zero in a later case also shows that the hot key
  // pressed after the earlier unload started no pop-up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.config);
    // The vectors and the largest free block are recorded before the program starts, as the state
    // the unload has to restore.
    const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
    const std::uint16_t free = m().dos().LargestFree();
    ASSERT_EQ(GoResident(c.options), 0);
    const KernelRef k = *Resident();
    const std::uint16_t psp = k.Word(kb::kProgramPsp);
    // Has to be worked out now: after the unload ResidentParas finds no copy and returns 0.
    const std::uint16_t resident_end = static_cast<std::uint16_t>(psp + ResidentParas());
    const pc::Process shell = LoadForeground(0x1000);
    PaintScreen();
    // Takes the shell's own range. The overload without arguments depends on the resident copy and
    // would cover a different range after the unload.
    const Foreground before = ForegroundState(shell);
    ClearOutput();
    EXPECT_EQ(Unload(), 0);
    EXPECT_EQ(Output(), kStandBy + "Cardello Successfully Unloaded\n\n");
    EXPECT_EQ(popups(), 0);  // the unload popped up silently, without the browser
    const Foreground after = ForegroundState(shell);
    // Foreground's vectors are left out here because unloading changes them; they are compared
    // with the copy from before the start further down.
    EXPECT_EQ(after.memory, before.memory);
    EXPECT_EQ(after.screen, before.screen);
    EXPECT_FALSE(Resident().has_value());
    // Its memory, environment and store are released, and no vector leads
    // into the freed memory any more.
    for (const pc::MemoryBlock& b : m().dos().Blocks()) {
      // Checking the owner covers the environment block as well as the program block.
      EXPECT_FALSE(b.owner == psp) << "a block of the unloaded copy at " << b.mcb;
    }
    for (int n = 0; n < 256; ++n) {
      const std::uint32_t at = m().mem().Vector(static_cast<std::uint8_t>(n)).linear();
      // The end is exclusive. With a PSP of 1000h and an end of 1200h, linear addresses 10000h to
      // 11FFFh are forbidden.
      EXPECT_FALSE(at >= pc::Linear(psp, 0) && at < pc::Linear(resident_end, 0)) << "vector " << n;
    }
    EXPECT_EQ(m().mem().Copy(0, 1024), vectors);
    EXPECT_EQ(m().ems().Handles(), 0);
    EXPECT_EQ(m().xms().Handles(), 0);
    EXPECT_FALSE(fs::exists(swap1()));
    EXPECT_FALSE(fs::exists(swap2()));
    // The hot key is nobody's now: it reaches the foreground.
    HotKey();
    // The ticks give a leftover timer hook the chance to pop up; the key must still be in the
    // buffer afterwards.
    m().Tick(3);
    EXPECT_EQ(m().bios().BufferedKeys(), 1);
    // The shell goes first, since its block would otherwise reduce the largest free one.
    m().dos().Terminate(shell, 0);
    EXPECT_EQ(m().dos().LargestFree(), free);
    EXPECT_TRUE(m().Faults().empty());
  }
}

TEST_F(Unloading, RefusedWhileALaterProgramHooksTheKeyboardServiceAllowedAfterIt) {
  Boot(Config(true, kPlentyPages, false, 0));
  ASSERT_EQ(GoResident(Options()), 0);
  const KernelRef k = *Resident();
  const pc::Process later = LoadForeground(0x1000);
  // The handler lies in the later program's memory, 10h paragraphs in, just behind its PSP.
  HookKeyService({0x0000, static_cast<std::uint16_t>(later.psp + 0x10)});
  ClearOutput();
  EXPECT_EQ(Unload(false), 0);
  EXPECT_EQ(Output(), kStandBy + "Unable to unload Cardello\n\n");
  // Unload(false) was refused, yet its SwapMessage has reached the resident copy's kernel block.
  EXPECT_EQ(k.Byte(kb::kSwapMessages), 0);  // the requesting start's setting
  // It keeps working.
  HotKey();
  m().Tick();
  EXPECT_EQ(popups(), 1);
  // With the vector leading to the resident copy again, the same request succeeds.
  UnhookKeyService();
  ClearOutput();
  EXPECT_EQ(Unload(), 0);
  EXPECT_EQ(Output(), kStandBy + "Cardello Successfully Unloaded\n\n");
  EXPECT_FALSE(Resident().has_value());
}

TEST_F(Unloading, TwoResidentProgramsFormAChainNewestFirst) {
  Boot(Config(true, kPlentyPages, false, 0));
  ASSERT_EQ(GoResident(Options()), 0);
  // Taken before the second program registers, while Cardello is still the head.
  const pc::FarPtr cardello = resident::FindChainHead(m());
  // Another program that uses the same manager under another name.
  resident::RunOnPc(m(), text_, [&] {
    const resident::Site& s = resident::CurrentSite();
    resident::Resident() = Options();
    resident::RegisterResident(s, "Notes", s.Code(resident::code::kUnloadPopup));
    // Keeps everything from the PSP to the end of the block.
    resident::StayResident(s, static_cast<std::uint16_t>(s.BlockEnd() - s.seg.psp), 0, swap1(), swap2());
    return 1;
  });
  pc::Memory& mem = m().mem();
  const pc::FarPtr notes = resident::FindChainHead(m());
  ASSERT_FALSE(notes.is_null());
  EXPECT_NE(notes, cardello);
  EXPECT_EQ(resident::DescriptorName(mem, notes), "Notes");
  // The links are checked in both directions: the newcomer's Next leads to the old head, whose
  // Prev leads back.
  EXPECT_EQ(mem.Far(notes.linear() + desc::kNext), cardello);
  EXPECT_TRUE(mem.Far(notes.linear() + desc::kPrev).is_null());
  EXPECT_EQ(mem.Far(cardello.linear() + desc::kPrev), notes);
  EXPECT_EQ(resident::FindResident(m(), "Cardello"), cardello);
  EXPECT_EQ(resident::FindResident(m(), "Notes"), notes);
  // A name matches only in full and with the same case: a prefix, a longer name and an empty one
  // all find nothing.
  for (const char* other : {"cardello", "Cardell", "Cardello2", ""}) {
    EXPECT_TRUE(resident::FindResident(m(), other).is_null()) << other;
  }
  // The newer program hooked the keyboard service after Cardello.
  ClearOutput();
  EXPECT_EQ(Unload(), 0);
  EXPECT_EQ(Output(), kStandBy + "Unable to unload Cardello\n\n");
}

TEST_F(Unloading, TheDescriptorAsOtherProgramsReadIt) {
  Boot(Config(true, kPlentyPages, false, 0));
  ASSERT_EQ(GoResident(Options()), 0);
  const pc::FarPtr d = resident::FindChainHead(m());
  ASSERT_FALSE(d.is_null());
  // 48 bytes: the 26-byte descriptor, a 21-byte name field and the Registered flag.
  const std::vector<std::uint8_t> bytes = m().mem().Copy(d.linear(), 0x1A + 21 + 1);
  const auto word = [&](std::size_t at) {
    // Words are stored low byte first: 00h 04h reads as 0400h. Far pointers hold the offset word,
    // then the segment.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
  };
  const auto far = [&](std::size_t at) { return pc::FarPtr{word(at), word(at + 2)}; };
  EXPECT_EQ(far(0x00), (pc::FarPtr{static_cast<std::uint16_t>(d.off + 0x1A), d.seg}));  // NamePtr
  EXPECT_EQ(word(0x04), 0x0400);                                                        // Version
  EXPECT_EQ(far(0x06).seg, d.seg);                                                      // RemoteEntry
  EXPECT_EQ(m().mem().Byte(far(0x06)), 0xF1);                                           // code is there
  EXPECT_TRUE(far(0x0A).is_null());              // Next: the end of the chain
  EXPECT_TRUE(far(0x0E).is_null());              // Prev: the head
  EXPECT_EQ(far(0x12), (pc::FarPtr{0, d.seg}));  // KernelPtr
  // A length byte precedes the eight letters. The literal is split because "C" and "a" are hex
  // digits and would otherwise be taken into the \x escape.
  EXPECT_EQ(std::string(bytes.begin() + 0x1A, bytes.begin() + 0x1A + 9),
            "\x08"
            "Cardello");
  EXPECT_EQ(bytes[0x1A + 21], 1);  // Registered follows the descriptor
  // The chain query of a kernel that is not registered is passed on.
  resident::KernelRef k{&m(), d.seg};
  // Only the flag is cleared; the kernel and its hooks stay in memory, yet the chain now looks
  // empty.
  k.SetByte(kb::kRegistered, 0);
  EXPECT_TRUE(resident::FindChainHead(m()).is_null());
}

// Ends the program from inside the pop-up. Without a later hook the copy is released at once; with
// one it stays resident and usable, and an end after the hook is gone releases it.
TEST_F(Unloading, AnEndWhilePoppedUpReturnsToTheKernel) {
  for (bool later_hook : {false, true}) {
    SCOPED_TRACE(later_hook ? "refused: stays resident" : "released and freed");
    Boot(Config(true, kPlentyPages, false, 0));
    int ended = 0;
    ASSERT_EQ(GoResident(Options(),
                         [&] {
                           // As the I/O error report ends the program.
                           ++ended;
                           platform::EndProgram(0);
                         }),
              0);
    const pc::Process later = LoadForeground(0x1000);
    if (later_hook) HookKeyService({0x0000, static_cast<std::uint16_t>(later.psp + 0x10)});
    PaintScreen();
    const Foreground before = ForegroundState(later);
    HotKey();
    m().Tick();
    EXPECT_EQ(ended, 1);
    // Memory and screen are compared singly because a release changes the vector table.
    EXPECT_EQ(ForegroundState(later).memory, before.memory);
    EXPECT_EQ(ForegroundState(later).screen, before.screen);
    EXPECT_EQ(Resident().has_value(), later_hook);
    // A refused release must keep the EMS handle, as the next pop-up still swaps through it.
    EXPECT_EQ(m().ems().Handles(), later_hook ? 1 : 0);
    if (later_hook) {
      HotKey();
      m().Tick();
      EXPECT_EQ(ended, 2);
      // The copy is still resident here, so the vectors must match as well and the whole state can
      // be compared.
      EXPECT_TRUE(ForegroundState(later) == before);
      UnhookKeyService();
      HotKey();
      m().Tick();  // now it can be released
      EXPECT_EQ(ended, 3);
      EXPECT_FALSE(Resident().has_value());
    }
    EXPECT_TRUE(m().Faults().empty());
  }
}

}  // namespace
}  // namespace residenttest
