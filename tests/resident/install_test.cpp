// Going resident: the choice of the swap store with its report, the first
// copy into the store, what stays in memory, and the starts that must not
// go resident.
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "resident/kernel.h"
#include "resident/pc/image_globals.h"
#include "resident_fixture.h"

namespace residenttest {
namespace {

namespace fs = std::filesystem;
using resident::KernelRef;
using resident::ResidentSettings;
namespace kb = resident::kb;

const std::string kGoing = "Cardello is now going resident... press <Alt><Tab> to activate\n\n";
const std::string kNoMemory =
    "Not enough memory to use EMS or XMS, or no EMS or XMS found\nSwapping to Disk\n\n";

enum class Medium { kEms, kXmsTwo, kXmsOne, kDiskTwo, kDiskOne };

Medium MediumOf(KernelRef k) {
  const bool single = k.Flag(resident::kSingleSwapFile);
  if (k.Flag(resident::kSwapInEms)) return Medium::kEms;
  if (k.Flag(resident::kSwapInXms)) return single ? Medium::kXmsOne : Medium::kXmsTwo;
  return single ? Medium::kDiskOne : Medium::kDiskTwo;
}

class Install : public ResidentFixture {};

TEST_F(Install, TheStoreIsChosenReportedAndFilled) {
  const auto opt = [](const std::function<void(ResidentSettings&)>& change) { return Options(change); };
  const auto none = [](ResidentSettings&) {};
  const struct {
    std::string name;
    pc::PcConfig config;
    ResidentSettings options;
    std::string report;
    Medium medium;
    std::uint16_t paras;
  } cases[] = {
      {"EMS first", Config(true, kPlentyPages, true, kPlentyKb), opt(none), "Using EMS memory for swap\n",
       Medium::kEms, 426},
      {"EMS too small", Config(true, 2, true, kPlentyKb), opt(none), "Using XMS memory for swap\n",
       Medium::kXmsTwo, 426},
      {"/X prefers XMS", Config(true, kPlentyPages, true, kPlentyKb),
       opt([](ResidentSettings& s) { s.PreferEms = false; }), "Using XMS memory for swap\n", Medium::kXmsTwo,
       426},
      {"/1 with EMS keeps the small size", Config(true, kPlentyPages, false, 0), opt(OneSwapFile),
       "Using EMS memory for swap\n", Medium::kEms, 426},
      {"/1 fits XMS in one area", Config(false, 0, true, 700), opt(OneSwapFile),
       "Using XMS memory for swap\n", Medium::kXmsOne, 579},
      {"XMS too small for two areas", Config(false, 0, true, 700), opt(none), kNoMemory, Medium::kDiskTwo,
       426},
      {"/D even with EMS and XMS", Config(true, kPlentyPages, true, kPlentyKb), opt(DiskOnly),
       "Memory swap disabled, Swapping to Disk\n", Medium::kDiskTwo, 426},
      {"/D /1", Config(false, 0, false, 0), opt(DiskWithOneFile), "Memory swap disabled, Swapping to Disk\n",
       Medium::kDiskOne, 579},
      {"no EMS and no XMS", Config(false, 0, false, 0), opt(none), kNoMemory, Medium::kDiskTwo, 426},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearOutput();
    Boot(c.config);
    const std::vector<std::uint8_t> vectors_before = m().mem().Copy(0, 1024);
    ASSERT_EQ(GoResident(c.options), 0);
    EXPECT_EQ(Output(), c.report + kGoing);
    const std::optional<KernelRef> k = Resident();
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(MediumOf(*k), c.medium);
    EXPECT_EQ(ResidentParas(), c.paras);
    // The image left memory as it was: the freed memory still shows it,
    // but for the control block DOS wrote after the resident part.
    std::vector<std::uint8_t> image = ImageInMemory(*k);
    std::vector<std::uint8_t> stored = StoredImage(*k);
    const std::uint32_t mcb =
        pc::Linear(static_cast<std::uint16_t>(ResidentPsp() + c.paras), 0) - k->At(k->SwapBase());
    ASSERT_EQ(stored.size(), image.size());
    std::fill_n(image.begin() + mcb, 16, 0);
    std::fill_n(stored.begin() + mcb, 16, 0);
    EXPECT_EQ(Difference(stored, image), "same");
    EXPECT_EQ(k->Byte(kb::kSwapReady), 1);
    EXPECT_EQ(m().mem().Copy(k->At(kb::kIvtCopy), 1024), m().mem().Copy(0, 1024));
    // Only the kernel's hooks are new in the vector table: the run-time's
    // vectors are back.
    const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
    for (int n = 0; n < 256; ++n) {
      if (m().mem().Vector(static_cast<std::uint8_t>(n)).seg == k->seg) continue;
      EXPECT_TRUE(
          std::equal(vectors.begin() + 4 * n, vectors.begin() + 4 * n + 4, vectors_before.begin() + 4 * n))
          << "vector " << n;
    }
    const bool on_disk = c.medium == Medium::kDiskOne || c.medium == Medium::kDiskTwo;
    EXPECT_EQ(fs::exists(swap1()), on_disk);
    EXPECT_FALSE(fs::exists(swap2()));
    if (on_disk) {
      EXPECT_EQ(fs::file_size(swap1()), k->Dword(kb::kSwapImageSize));
      EXPECT_EQ(m().dos().Attributes(swap1()).value_or(0) & 0x06, 0x06);  // hidden and system
      struct stat info {};
      ASSERT_EQ(::stat(swap1().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      fs::remove(swap1());
    }
  }
}

TEST_F(Install, TheImageSizeFollowsTheBoundary) {
  // 6,404 bytes into the kernel's segment, 8,858 with a single swap file;
  // the image always ends at the end of the program's block.
  for (bool single : {false, true}) {
    SCOPED_TRACE(single);
    Boot(Config(false, 0, true, kPlentyKb));
    ASSERT_EQ(GoResident(Options([&](ResidentSettings& s) { s.SingleSwapFile = single; })), 0);
    const KernelRef k = *Resident();
    const std::uint16_t psp = k.Word(kb::kProgramPsp);
    EXPECT_EQ(k.seg, psp + 25);
    const std::uint32_t end = pc::Linear(static_cast<std::uint16_t>(psp + k.Word(kb::kProgramParas)), 0);
    EXPECT_EQ(k.Dword(kb::kSwapImageSize), end - k.At(single ? 8858 : 6404));
    EXPECT_EQ(k.Dword(kb::kSwapImageSize) % 16, single ? 6u : 12u);
    EXPECT_EQ(k.Word(kb::kSwapUnits), (k.Dword(kb::kSwapImageSize) * (single ? 1 : 2) + 1023) / 1024);
  }
}

TEST_F(Install, ASecondResidentStartIsAlreadyInstalled) {
  Boot(Config(true, kPlentyPages, true, kPlentyKb));
  ASSERT_EQ(GoResident(Options()), 0);
  const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
  const std::uint16_t free = m().dos().LargestFree();
  ClearOutput();
  EXPECT_EQ(GoResident(Options([](ResidentSettings& s) {
              s.ForceDisk = true;
              s.UseEms = false;
            })),
            0);
  EXPECT_EQ(Output(), "Cardello v3.0 is already installed\n\n");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(m().mem().Copy(0, 1024), vectors);  // the second start unhooked again
  EXPECT_EQ(m().dos().LargestFree(), free);
  EXPECT_EQ(m().ems().Handles(), 1);
}

TEST_F(Install, HotKeyCodesAndTheKeyTheMessageNames) {
  const struct {
    std::uint16_t code;
    std::string going;  // empty: the code does not register
  } cases[] = {
      {0x080F, "Cardello is now going resident... press <Alt><Tab> to activate"},
      {0x0839, "Cardello is now going resident... press <Alt><Space> to activate"},
      {0x0158, "Cardello is now going resident... press <Right Shift><F12> to activate"},
      {0x0E3B, "Cardello is now going resident... press <Ctrl><Alt><Left Shift><F1> to activate"},
      {0x042B, "Cardello is now going resident... press <Ctrl><\\> to activate"},
      {0x0001, "Cardello is now going resident... press <Esc> to activate"},
      {0x0855, "Cardello is now going resident... press <Alt><key 55h> to activate"},
      {0x0800, ""},
      {0x0059, ""},
      {0x08FF, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Boot(Config(true, kPlentyPages, false, 0));
    ClearOutput();
    beeps_ = 0;
    const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
    EXPECT_EQ(GoResident(Options([&](ResidentSettings& s) { s.HotKey = c.code; })), 0);
    if (!c.going.empty()) {
      const KernelRef k = *Resident();
      const std::uint8_t scan = c.code & 0xFF;
      EXPECT_EQ(k.Byte(static_cast<std::uint16_t>(kb::kHotKeySlot + scan)), 1);
      EXPECT_EQ(k.Byte(static_cast<std::uint16_t>(kb::kHotKeyShift + scan)), c.code >> 8);
      EXPECT_EQ(Output(), "Using EMS memory for swap\n" + c.going + "\n\n");
    } else {
      EXPECT_FALSE(Resident().has_value());
      EXPECT_EQ(Output(), "Using EMS memory for swap\n*** Error ***\n");
      EXPECT_EQ(beeps(), 3);
      EXPECT_EQ(m().mem().Copy(0, 1024), vectors);
      EXPECT_EQ(m().ems().Handles(), 0);
    }
  }
}

TEST_F(Install, StartsThatCannotGoResident) {
  const std::string kCannot = "** Error **  Unable to go resident!\n\n";
  // The image size of a disk store on this machine, read from a start that
  // went resident.
  Boot();
  ASSERT_EQ(GoResident(Options()), 0);
  const std::uint32_t image = Resident()->Dword(kb::kSwapImageSize);
  fs::remove(swap1());

  const struct {
    std::string name;
    std::function<void(ResidentFixture&)> set_up;
  } cases[] = {
      {"disk space exactly twice the image",
       [&](ResidentFixture& f) {
         // 8-byte sectors, one per cluster: any even count of bytes.
         f.m().dos().SetDiskGeometry('C', {1, 8, static_cast<std::uint16_t>(2 * image / 8), 0xFFFF});
       }},
      {"no free space",
       [](ResidentFixture& f) {
         f.m().dos().SetDiskGeometry('C', {64, 512, 0, 1000});
       }},
      {"a foreign timer handler that cannot be adjusted",
       [](ResidentFixture& f) {
         // Marker "SKBI" before the entry, no comparison of the code segment
         // after it.
         const pc::FarPtr foreign{0x0010, 0x0290};
         f.m().mem().Write(foreign.linear() - 4, std::vector<std::uint8_t>{0x53, 0x4B, 0x42, 0x49});
         f.m().Bind(foreign,
                    [previous = f.m().mem().Vector(0x08), &f](pc::Regs& r) { f.m().CallFar(previous, r); });
         f.m().mem().SetVector(0x08, foreign);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boot();
    c.set_up(*this);
    const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
    ClearOutput();
    beeps_ = 0;
    EXPECT_EQ(GoResident(Options()), 0);
    EXPECT_EQ(Output(), kNoMemory + kGoing + kCannot);
    EXPECT_EQ(beeps(), 3);
    EXPECT_FALSE(Resident().has_value());
    EXPECT_EQ(m().mem().Copy(0, 1024), vectors);
    EXPECT_FALSE(fs::exists(swap1()));
  }
}

TEST_F(Install, SwapFileNamesLongerThan67CannotSwapToDisk) {
  Boot();
  ClearOutput();
  const std::string deep = dir_.dir() + std::string(60, 'd') + "/";
  EXPECT_EQ(resident::RunOnPc(m(), text_,
                              [&] {
                                resident::Resident() = Options();
                                resident::ResidentPath(resident::CurrentSite(), deep + "CDLSWAP1.$$$",
                                                       deep + "CDLSWAP2.$$$", [] {});
                                return 0;
                              }),
            0);
  EXPECT_EQ(Output(), kNoMemory + kGoing + "** Error **  Unable to go resident!\n\n");
  EXPECT_FALSE(Resident().has_value());
}

TEST_F(Install, AForeignTimerHandlerIsAdjusted) {
  Boot();
  // Marker, then the comparison of the code segment and a conditional jump.
  const pc::FarPtr foreign{0x0010, 0x0290};
  pc::Memory& mem = m().mem();
  mem.Write(foreign.linear() - 5, std::vector<std::uint8_t>{0x90, 0x53, 0x4B, 0x42, 0x49});
  mem.Write(foreign.linear() + 20, std::vector<std::uint8_t>{0x8C, 0xCB, 0x3B, 0xC3, 0x74, 0x05});
  const pc::FarPtr previous = mem.Vector(0x08);
  m().Bind(foreign, [this, previous](pc::Regs& r) { m().CallFar(previous, r); });
  mem.SetVector(0x08, foreign);
  ASSERT_EQ(GoResident(Options()), 0);
  EXPECT_TRUE(Resident().has_value());
  EXPECT_EQ(mem.Byte(foreign.linear() + 24), 0xEB);
  EXPECT_EQ(mem.Byte(foreign.linear() + 25), 0x05);
}

TEST_F(Install, AFailingFirstCopyLeavesNothingBehind) {
  const struct {
    std::string name;
    pc::PcConfig config;
    std::function<void(ResidentFixture&)> fail;
  } cases[] = {
      {"disk write", Config(false, 0, false, 0),
       [](ResidentFixture& f) {
         platform::InjectFileFault(platform::FileOp::kWrite, f.swap1(), 3, platform::kDosShortWrite);
       }},
      {"XMS move", Config(false, 0, true, kPlentyKb), [](ResidentFixture& f) { f.m().xms().FailMove(1); }},
      {"EMS page map", Config(true, kPlentyPages, false, 0),
       [](ResidentFixture& f) { f.m().ems().FailCall(0x44, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.config);
    c.fail(*this);
    const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
    ClearOutput();
    EXPECT_EQ(GoResident(Options()), 1);
    EXPECT_NE(Output().find(kGoing + "Error attempting to swap memory - program aborting\n"),
              std::string::npos)
        << Output();
    EXPECT_FALSE(Resident().has_value());
    EXPECT_EQ(m().mem().Copy(0, 1024), vectors);
    EXPECT_FALSE(fs::exists(swap1()));
    EXPECT_EQ(m().ems().Handles(), 0);
    EXPECT_EQ(m().xms().Handles(), 0);
    platform::ClearFileFaults();
  }
}

TEST_F(Install, EveryStartHooksAndANormalEndUnhooks) {
  const struct {
    std::uint8_t dos_major;
    std::vector<std::uint8_t> hooked;
  } cases[] = {
      {5, {0x05, 0x08, 0x09, 0x13, 0x16, 0x25, 0x26, 0x28}},
      {10, {0x05, 0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x25, 0x26, 0x28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dos_major));
    pc::PcConfig config;
    config.dos_major = c.dos_major;
    Boot(config);
    const std::vector<std::uint8_t> vectors = m().mem().Copy(0, 1024);
    std::vector<std::uint8_t> hooked;
    EXPECT_EQ(resident::RunOnPc(m(), text_,
                                [&] {
                                  const std::uint16_t kernel = resident::CurrentSite().seg.kernel();
                                  for (int n = 0; n < 256; ++n) {
                                    if (m().mem().Vector(static_cast<std::uint8_t>(n)).seg == kernel) {
                                      hooked.push_back(static_cast<std::uint8_t>(n));
                                    }
                                  }
                                  platform::EndProgram(0);
                                  return 0;
                                }),
              0);
    EXPECT_EQ(hooked, c.hooked);
    EXPECT_EQ(m().mem().Copy(0, 1024), vectors);
  }
}

TEST_F(Install, TheKernelFindsDossCriticalErrorByteByVersion) {
  const struct {
    std::uint8_t major, minor;
    std::uint16_t indos;
    int crit_from_indos;
    bool known;
    bool three_plus;
  } cases[] = {
      {2, 11, 0x0321, +1, true, false}, {3, 0, 0x019C, -1, true, true},  {3, 0, 0x0321, -0x01AA, true, true},
      {3, 5, 0x0321, 0, false, true},   {3, 30, 0x0321, -1, true, true}, {5, 0, 0x0321, -1, true, true},
      {6, 22, 0x0321, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    pc::PcConfig config;
    config.dos_major = c.major;
    config.dos_minor = c.minor;
    config.indos_offset = c.indos;
    Boot(config);
    std::optional<KernelRef> k;
    resident::RunOnPc(m(), text_, [&] {
      k = resident::CurrentSite().kernel();
      platform::EndProgram(0);
      return 0;
    });
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->Word(kb::kDosVersion), c.major * 256 + c.minor);
    EXPECT_EQ(k->Far(kb::kInDosPtr), (pc::FarPtr{c.indos, pc::kDosSeg}));
    EXPECT_EQ(k->Far(kb::kCritErrPtr),
              (pc::FarPtr{static_cast<std::uint16_t>(c.indos + c.crit_from_indos), pc::kDosSeg}));
    EXPECT_EQ(k->Byte(kb::kCritErrKnown), c.known ? 1 : 0);
    EXPECT_EQ(k->Byte(kb::kDosThreePlus), c.three_plus ? 1 : 0);
  }
}

}  // namespace
}  // namespace residenttest
