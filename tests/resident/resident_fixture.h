// A simulated PC with the program on it, for the resident-mode scenarios.
//
// Boot makes a fresh machine whose drive C: is a fresh directory (the
// program directory: the swap files go there). GoResident starts the program
// with the settings a resident start has after its options were read and
// runs the resident path with a test procedure in place of the card browser;
// Unload starts a second copy that runs "/U". A foreground program loaded
// afterwards fills its memory with a pattern, so that a test can prove every
// byte of it came back after a pop-up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_fault.h"
#include "platform/headless_host.h"
#include "resident/kernel_block.h"
#include "resident/manager.h"
#include "resident/pc/bios.h"
#include "resident/pc/dos.h"
#include "resident/pc/ems.h"
#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc/xms.h"
#include "resident/popup.h"
#include "resident/program.h"
#include "resident/resident_path.h"
#include "resident/resident_settings.h"
#include "support/temp_dir.h"

namespace residenttest {

inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kSpace = 0x39;

// The settings of a resident start once its options were read.
inline resident::ResidentSettings Options(
    const std::function<void(resident::ResidentSettings&)>& change = {}) {
  resident::ResidentSettings s;
  s.GoResident = true;
  s.UseXms = true;
  if (change) change(s);
  return s;
}

// "/D", and "/1".
inline void DiskOnly(resident::ResidentSettings& s) {
  s.UseEms = false;
  s.UseXms = false;
  s.ForceDisk = true;
}
inline void OneSwapFile(resident::ResidentSettings& s) { s.SingleSwapFile = true; }
inline void DiskWithOneFile(resident::ResidentSettings& s) {
  DiskOnly(s);
  OneSwapFile(s);
}

// The media a machine offers.
inline pc::PcConfig Config(bool ems, std::uint16_t ems_pages, bool xms, std::uint16_t xms_kb) {
  pc::PcConfig c;
  c.ems = ems;
  c.ems_pages = ems_pages;
  c.xms = xms;
  c.xms_kb = xms_kb;
  return c;
}
// Enough of everything.
inline constexpr std::uint16_t kPlentyPages = 64;
inline constexpr std::uint16_t kPlentyKb = 4096;

// "same" or where two byte runs first differ and how many bytes differ.
std::string Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

class ResidentFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  pc::Machine& Boot(const pc::PcConfig& config = {});
  pc::Machine& m() { return *machine_; }

  // Starts the program; the procedure runs in each hot-key pop-up.
  int GoResident(const resident::ResidentSettings& settings, std::function<void()> proc = {});
  // Starts a second copy with "/U".
  int Unload(bool swap_message = true);

  // The resident copy, found through the chain as another copy would.
  std::optional<resident::KernelRef> Resident();
  std::uint16_t ResidentPsp();

  // The resident copy's block size in paragraphs (0 when none).
  std::uint16_t ResidentParas();
  // The program's image as the swap store holds it now (the first
  // SwapImageSize bytes of the medium in use).
  std::vector<std::uint8_t> StoredImage(resident::KernelRef k);
  // The image in memory now.
  std::vector<std::uint8_t> ImageInMemory(resident::KernelRef k);

  // A program loaded after ours, taking `paras`, its memory filled with a
  // pattern.
  pc::Process LoadForeground(std::uint16_t paras = 0x2000);
  std::vector<std::uint8_t> Conventional() const;  // bytes 0 .. A0000h
  // What the foreground owns: the vector table, its memory (by default
  // everything above the resident part), the screen and the cursor.
  struct Foreground {
    std::vector<std::uint8_t> vectors;
    std::vector<std::uint8_t> memory;
    std::vector<std::uint8_t> screen;
    bool operator==(const Foreground&) const = default;
  };
  Foreground ForegroundState();
  Foreground ForegroundState(const pc::Process& p);
  // Fills the screen with text in many colours.
  static void PaintScreen();

  void HotKey(std::uint8_t scan = kTab, std::uint8_t shift = pc::kAlt) { m().PressKey(scan, shift); }
  // The pop-ups run so far and what they saw.
  int popups() const { return popups_; }

  std::string swap1() const { return dir_.file("CDLSWAP1.$$$"); }
  std::string swap2() const { return dir_.file("CDLSWAP2.$$$"); }
  std::string Output() const;  // every line written, each ended by "\n"
  void ClearOutput() { lines_.clear(); }
  int beeps() const { return beeps_; }

  platform::ScopedHeadlessHost host_;
  testsupport::TempDir dir_;
  std::unique_ptr<pc::Machine> machine_;
  std::vector<std::string> lines_;
  int beeps_ = 0;
  int popups_ = 0;
  resident::Text text_;
};

}  // namespace residenttest
