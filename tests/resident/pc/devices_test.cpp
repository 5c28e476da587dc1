// The devices programs reach through interrupts: the BIOS keyboard, DOS
// files with their attributes and critical errors, EMS and XMS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/file_fault.h"
#include "platform/headless_host.h"
#include "resident/pc/bios.h"
#include "resident/pc/dos.h"
#include "resident/pc/ems.h"
#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc/xms.h"
#include "support/temp_dir.h"

namespace pc {
namespace {

TEST(Bios, KeysAreTranslatedIntoTheBuffer) {
  const struct {
    std::uint8_t scan;
    std::uint8_t flags;
    std::uint16_t word;
  } cases[] = {
      {0x1E, 0, 0x1E61},          {0x1E, kLeftShift, 0x1E41},
      {0x1E, kCapsLock, 0x1E41},  {0x1E, kCapsLock | kRightShift, 0x1E61},
      {0x1E, kCtrl, 0x1E01},      {0x1E, kAlt, 0x1E00},
      {0x02, kLeftShift, 0x0221}, {0x0F, kLeftShift, 0x0F00},
      {0x1C, 0, 0x1C0D},          {0x3B, 0, 0x3B00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bios::Translate(c.scan, c.flags), c.word) << std::hex << int{c.scan} << " " << int{c.flags};
  }
  Machine m;
  for (int i = 0; i < 20; ++i) m.PressKey(0x1E);
  EXPECT_EQ(m.bios().BufferedKeys(), 15);  // the rest was lost
  EXPECT_EQ(m.EoiCount(), 40);
  int breaks = 0;
  m.Bind({0x0000, 0x0290}, [&](Regs&) { ++breaks; });
  m.mem().SetVector(0x1B, {0x0000, 0x0290});
  m.PressKey(0x46, kCtrl);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(m.bios().BufferedKeys(), 0);
}

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearFileFaults(); }
  void TearDown() override { platform::ClearFileFaults(); }

  Regs Call(std::uint16_t ax, const std::string& name = {}, std::uint16_t cx = 0, std::uint16_t bx = 0) {
    Regs r = m_.NewRegs();
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    m_.mem().SetAsciiz(Linear(0x9000, 0), name);
    r.ds = 0x9000;
    r.dx = 0;
    r.es = 0x9000;
    r.di = 0x0100;
    m_.Int(0x21, r);
    return r;
  }

  testsupport::TempDir dir_;
  Machine m_;
};

TEST_F(DosFiles, HiddenSystemFilesKeepTheirAttributesThroughARename) {
  const std::string a = dir_.file("A.$$$");
  const std::string b = dir_.file("B.$$$");
  Regs r = Call(0x3C00, a, 0x0006);
  ASSERT_FALSE(r.carry());
  const std::uint16_t handle = r.ax;
  m_.mem().SetAsciiz(Linear(0x9000, 0x200), "hello");
  r = m_.NewRegs();
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = 5;
  r.ds = 0x9000;
  r.dx = 0x200;
  m_.Int(0x21, r);
  EXPECT_EQ(r.ax, 5);
  EXPECT_FALSE(Call(0x3E00, {}, 0, handle).carry());
  EXPECT_EQ(Call(0x4300, a).cx, 0x0026);
  struct stat info {};
  ASSERT_EQ(::stat(a.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  m_.mem().SetAsciiz(Linear(0x9000, 0x0100), b);
  EXPECT_FALSE(Call(0x5600, a).carry());
  EXPECT_EQ(Call(0x4300, b).cx, 0x0026);
  EXPECT_EQ(Call(0x4300, a).ax, 2);  // gone
  EXPECT_FALSE(Call(0x4301, b, 0).carry());
  EXPECT_EQ(Call(0x4300, b).cx, 0);
  EXPECT_FALSE(Call(0x4100, b).carry());
  EXPECT_FALSE(std::filesystem::exists(b));
}

TEST_F(DosFiles, ACriticalErrorAsksInt24AndFollowsItsAnswer) {
  const std::string file = dir_.file("X.DAT");
  std::ofstream(file) << "x";
  const struct {
    std::uint8_t answer;
    bool carry;
    std::uint16_t ax_if_carry;
  } cases[] = {{3, true, 83}, {0, false, 0}, {1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.answer});
    std::vector<std::uint16_t> codes;
    std::vector<std::uint8_t> crit_byte;
    m_.Bind({0x0000, 0x0290}, [&](Regs& r) {
      codes.push_back(r.di);
      crit_byte.push_back(m_.mem().Byte(m_.dos().CritErrPtr()));
      r.set_al(c.answer);
    });
    m_.mem().SetVector(0x24, {0x0000, 0x0290});
    platform::InjectFileFault(platform::FileOp::kReset, file, 1, 152);
    const Regs r = Call(0x3D00, file);
    EXPECT_EQ(r.carry(), c.carry);
    if (c.carry) {
      EXPECT_EQ(r.ax, c.ax_if_carry);
    }
    EXPECT_EQ(codes, std::vector<std::uint16_t>{2});  // drive not ready
    EXPECT_EQ(crit_byte, std::vector<std::uint8_t>{1});
    EXPECT_EQ(m_.mem().Byte(m_.dos().CritErrPtr()), 0);
    if (!r.carry() && c.answer == 1) Call(0x3E00, {}, 0, r.ax);
  }
}

TEST(Ems, PagesShowInTheFrameAndAForegroundKeepsItsMapping) {
  PcConfig config;
  config.ems = true;
  config.ems_pages = 4;
  Machine m(config);
  const auto call = [&](std::uint8_t ah, std::uint16_t bx = 0, std::uint16_t dx = 0, std::uint8_t al = 0) {
    Regs r = m.NewRegs();
    r.set_ah(ah);
    r.set_al(al);
    r.bx = bx;
    r.dx = dx;
    m.Int(0x67, r);
    return r;
  };
  EXPECT_EQ(call(0x43, 5).ah(), 0x88);  // more than there is
  const std::uint16_t fg = call(0x43, 2).dx;
  const std::uint16_t ours = call(0x43, 2).dx;
  EXPECT_EQ(call(0x42).bx, 0);
  const std::uint32_t frame = Linear(kEmsFrameSeg, 0);
  call(0x44, 1, fg, 0);
  m.mem().SetByte(frame, 0xAB);  // the foreground writes its page 1
  EXPECT_EQ(call(0x47, 0, ours).ah(), 0);
  EXPECT_EQ(call(0x47, 0, ours).ah(), 0x8D);  // saved already
  call(0x44, 0, ours, 0);
  EXPECT_EQ(m.mem().Byte(frame), 0x00);
  m.mem().SetByte(frame, 0xCD);
  EXPECT_EQ(call(0x48, 0, ours).ah(), 0);
  EXPECT_EQ(m.mem().Byte(frame), 0xAB);  // the foreground's page is back
  EXPECT_EQ(m.ems().Contents(ours)[0], 0xCD);
  EXPECT_EQ(m.ems().Contents(fg)[kEmsPageSize], 0xAB);
  EXPECT_EQ(call(0x44, 2, ours, 0).ah(), 0x8A);
  EXPECT_EQ(call(0x45, 0, 99).ah(), 0x83);
}

TEST(Xms, MovesBetweenConventionalMemoryAndABlock) {
  PcConfig config;
  config.xms = true;
  config.xms_kb = 64;
  Machine m(config);
  const FarPtr entry = m.xms().entry();
  const auto call = [&](std::uint8_t ah, std::uint16_t dx = 0) {
    Regs r = m.NewRegs();
    r.set_ah(ah);
    r.dx = dx;
    r.ds = 0x9000;
    r.si = 0;
    m.CallFar(entry, r);
    return r;
  };
  const auto move = [&](std::uint32_t length, std::uint16_t sh, std::uint32_t so, std::uint16_t dh,
                        std::uint32_t dof) {
    const std::uint32_t at = Linear(0x9000, 0);
    m.mem().SetDword(at, length);
    m.mem().SetWord(at + 4, sh);
    m.mem().SetDword(at + 6, so);
    m.mem().SetWord(at + 10, dh);
    m.mem().SetDword(at + 12, dof);
    return call(0x0B);
  };
  EXPECT_EQ(call(0x08).ax, 64);
  const Regs allocated = call(0x09, 1);
  ASSERT_EQ(allocated.ax, 1);
  const std::uint16_t handle = allocated.dx;
  EXPECT_EQ(call(0x08).ax, 63);
  m.mem().SetAsciiz(Linear(0x8000, 0), "data");
  EXPECT_EQ(move(4, 0, FarPtr{0, 0x8000}.dword(), handle, 1020).ax, 1);
  EXPECT_EQ((*m.xms().Block(handle))[1021], 'a');
  EXPECT_EQ(move(4, handle, 1020, 0, FarPtr{0x10, 0x8000}.dword()).ax, 1);
  EXPECT_EQ(m.mem().Asciiz(Linear(0x8000, 0x10)), "data");
  const Regs odd = move(3, 0, 0, handle, 0);
  EXPECT_EQ(odd.ax, 0);
  EXPECT_EQ(odd.bl(), 0xA7);
  const Regs beyond = move(6, 0, 0, handle, 1020);
  EXPECT_EQ(beyond.ax, 0);
  EXPECT_EQ(beyond.bl(), 0xA6);
  EXPECT_EQ(call(0x0A, handle).ax, 1);
  EXPECT_EQ(m.xms().Handles(), 0);
}

}  // namespace
}  // namespace pc
