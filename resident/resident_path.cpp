#include "resident/resident_path.h"

#include <cstdio>
#include <string>

#include "platform/exit_chain.h"
#include "resident/manager.h"
#include "resident/resident_settings.h"
#include "resident/swap_store.h"

namespace resident {
namespace {

void HighLine(const Site& s, std::string_view line) {
  s.text.high();
  s.text.line(line);
  s.text.low();
}

void ErrorBeeps(const Site& s, int count) {
  for (int i = 0; i < count; ++i) s.text.error_beep();
}

constexpr std::uint16_t kDefaultHotKey = ResidentSettings{}.HotKey;

// The keys of a PC keyboard by scan code, as their keycaps name them.
// clang-format off
constexpr std::string_view kKeyNames[] = {
    /* 00h */ "",     "Esc",   "1",      "2",          "3",      "4",     "5",           "6",
    /* 08h */ "7",    "8",     "9",      "0",          "-",      "=",     "Backspace",   "Tab",
    /* 10h */ "Q",    "W",     "E",      "R",          "T",      "Y",     "U",           "I",
    /* 18h */ "O",    "P",     "[",      "]",          "Enter",  "Ctrl",  "A",           "S",
    /* 20h */ "D",    "F",     "G",      "H",          "J",      "K",     "L",           ";",
    /* 28h */ "'",    "`",     "Left Shift", "\\",     "Z",      "X",     "C",           "V",
    /* 30h */ "B",    "N",     "M",      ",",          ".",      "/",     "Right Shift", "PrtSc",
    /* 38h */ "Alt",  "Space", "Caps Lock", "F1",      "F2",     "F3",    "F4",          "F5",
    /* 40h */ "F6",   "F7",    "F8",     "F9",         "F10",    "Num Lock", "Scroll Lock", "Home",
    /* 48h */ "Up",   "PgUp",  "Grey -", "Left",       "Center", "Right", "Grey +",      "End",
    /* 50h */ "Down", "PgDn",  "Ins",    "Del",        "SysRq",  "",      "",            "F11",
    /* 58h */ "F12",
};
// clang-format on
static_assert(std::size(kKeyNames) == kb::kScanCodes);

struct ShiftName {
  std::uint8_t bit;
  std::string_view name;
};
constexpr ShiftName kShiftNames[] = {
    {0x04, "Ctrl"}, {0x08, "Alt"}, {0x02, "Left Shift"}, {0x01, "Right Shift"}};

}  // namespace

std::string HotKeyName(std::uint16_t hot_key) {
  const std::uint8_t scan = static_cast<std::uint8_t>(hot_key & 0xFF);
  const std::uint8_t shift = static_cast<std::uint8_t>(hot_key >> 8);
  std::string name;
  for (const ShiftName& held : kShiftNames) {
    if (shift & held.bit) name += "<" + std::string(held.name) + ">";
  }
  const std::string_view key = scan < std::size(kKeyNames) ? kKeyNames[scan] : std::string_view();
  if (!key.empty()) return name + "<" + std::string(key) + ">";
  char code[16];
  std::snprintf(code, sizeof code, "<key %02Xh>", scan);
  return name + code;
}

std::string GoingResidentLine(std::uint16_t hot_key) {
  if (hot_key == kDefaultHotKey) return std::string(kGoingResidentText);
  return "Cardello is now going resident... press " + HotKeyName(hot_key) + " to activate";
}

void ResidentPath(const Site& s, const std::string& swap_name1, const std::string& swap_name2,
                  std::function<void()> procedure) {
  const ResidentSettings& settings = Resident();
  if (CheckInstalled(s)) {
    ErrorBeeps(s, 1);
    HighLine(s, kAlreadyInstalledText);
    s.text.line("");
    platform::EndProgram(0);
  }
  const KernelRef k = s.kernel();
  k.SetFlag(kSingleSwapFile, settings.SingleSwapFile);
  k.SetByte(kb::kSwapMessages, settings.SwapMessage ? 1 : 0);

  const std::uint16_t n = static_cast<std::uint16_t>(s.BlockEnd() - s.seg.psp);
  if (EmsUsable(s, n)) {
    HighLine(s, kUsingEmsText);
  } else if (XmsUsable(s, n)) {
    HighLine(s, kUsingXmsText);
  } else if (settings.ForceDisk) {
    HighLine(s, kForcedDiskText);
  } else {
    HighLine(s, kNoMemoryText);
    HighLine(s, kSwappingToDiskText);
    s.text.line("");
  }

  CurrentSite().hot_key_proc = std::move(procedure);
  if (!RegisterHotKey(s, settings.HotKey, s.Code(code::kHotKeyProc), s.Stack())) {
    ErrorBeeps(s, 3);
    HighLine(s, kHotKeyErrorText);
    platform::EndProgram(0);
  }
  RegisterResident(s, kResidentName, s.Code(code::kUnloadPopup));
  HighLine(s, GoingResidentLine(settings.HotKey));
  s.text.line("");
  ArmPopups(s);
  StayResident(s, n, 0, swap_name1, swap_name2);

  ErrorBeeps(s, 3);
  HighLine(s, kCannotGoResidentText);
  s.text.line("");
  platform::EndProgram(0);
}

void UnloadCommand(const Site& s) {
  const std::string name(kResidentName);
  s.text.high();
  s.text.line(kStandByText);
  s.text.line(std::string(kAttemptingText) + name);
  s.text.line("");
  s.text.low();
  const pc::FarPtr d = FindResident(*s.machine, name);
  if (d.is_null()) {
    ErrorBeeps(s, 1);
    HighLine(s, name + std::string(kNotResidentText));
    s.text.line("");
    platform::EndProgram(0);
  }
  UnhookAll(s);
  if (RemoteUnload(*s.machine, d)) {
    HighLine(s, name + std::string(kUnloadedText));
    s.text.line("");
  } else {
    const pc::FarPtr kernel = s.mem().Far(d.linear() + desc::kKernelPtr);
    s.mem().SetByte(kernel.linear() + kb::kSwapMessages, Resident().SwapMessage ? 1 : 0);
    HighLine(s, std::string(kUnableToUnloadText) + name);
    s.text.line("");
  }
}

bool RemoteUnload(pc::Machine& m, pc::FarPtr descriptor) {
  pc::Memory& mem = m.mem();
  const pc::FarPtr kernel = mem.Far(descriptor.linear() + desc::kKernelPtr);
  mem.SetByte(kernel.linear() + kb::kSwapMessages, 0);
  // A descriptor without a remote entry cannot be asked.
  const pc::FarPtr remote = mem.Far(descriptor.linear() + desc::kRemoteEntry);
  if (remote.is_null()) return false;
  pc::Regs r = m.NewRegs();
  m.CallFar(remote, r);
  return mem.Dword(descriptor.linear() + desc::kRemoteResult) == 1;
}

}  // namespace resident
