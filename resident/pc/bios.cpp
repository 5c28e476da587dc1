#include "resident/pc/bios.h"

#include "platform/video.h"
#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"

namespace pc {
namespace {

constexpr std::uint16_t kEntryBase = 0xE000;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// US layout: the character without and with Shift for scan codes 00h..39h
// (0 where the key gives no character of its own).
constexpr char kNormal[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kNormal == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

bool TextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

std::uint32_t Bda(std::uint16_t offset) { return Linear(kBdaSeg, offset); }

}  // namespace

Bios::Bios(Machine& m, const PcConfig& config) : m_(m) {
  Memory& mem = m_.mem();
  for (int i = 0; i < 4; ++i)
    mem.SetWord(Bda(static_cast<std::uint16_t>(bda::kComBase + 2 * i)), config.com_bases[i]);
  mem.SetWord(Bda(0x13), 640);
  mem.SetWord(Bda(bda::kKeyHead), bda::kKeyBuffer);
  mem.SetWord(Bda(bda::kKeyTail), bda::kKeyBuffer);
  mem.SetWord(Bda(0x80), bda::kKeyBuffer);
  mem.SetWord(Bda(0x82), bda::kKeyBufferEnd);
  mem.SetByte(Bda(bda::kVideoMode), 3);
  mem.SetWord(Bda(bda::kVideoColumns), 80);
  mem.SetByte(Bda(0x84), 24);
  mem.SetWord(Bda(bda::kCursorShape), 0x0607);
  if (config.enhanced_keyboard) mem.SetByte(Bda(bda::kKeyStatus3), 0x10);

  Install(0x08, [this](Regs& r) { Timer(r); });
  Install(0x09, [this](Regs& r) { Keyboard(r); });
  Install(0x10, [this](Regs& r) { Video(r); });
  Install(0x16, [this](Regs& r) { KeyService(r); });
  for (std::uint8_t n : {0x05, 0x13, 0x14, 0x17}) {
    Install(n, [this, n](Regs& r) { Service(n, r); });
  }
  Install(0x1A, [this](Regs& r) {
    if (r.ah() == 0) {
      const std::uint32_t count = TimerCount();
      r.cx = static_cast<std::uint16_t>(count >> 16);
      r.dx = static_cast<std::uint16_t>(count);
      r.set_al(m_.mem().Byte(Bda(bda::kMidnight)));
      m_.mem().SetByte(Bda(bda::kMidnight), 0);
    }
  });
}

void Bios::Install(std::uint8_t interrupt, std::function<void(Regs&)> code) {
  const FarPtr at{static_cast<std::uint16_t>(kEntryBase + interrupt * 16), kBiosSeg};
  m_.Bind(at, std::move(code));
  entries_[interrupt] = at;
  m_.mem().SetVector(interrupt, at);
}

FarPtr Bios::Entry(std::uint8_t interrupt) const {
  const auto it = entries_.find(interrupt);
  return it == entries_.end() ? kBiosIret : it->second;
}

int Bios::BufferedKeys() const {
  const Memory& mem = m_.mem();
  const int head = mem.Word(Bda(bda::kKeyHead));
  const int tail = mem.Word(Bda(bda::kKeyTail));
  const int size = bda::kKeyBufferEnd - bda::kKeyBuffer;
  return ((tail - head + size) % size) / 2;
}

bool Bios::PushKey(std::uint16_t word) {
  Memory& mem = m_.mem();
  const std::uint16_t tail = mem.Word(Bda(bda::kKeyTail));
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= bda::kKeyBufferEnd) next = bda::kKeyBuffer;
  if (next == mem.Word(Bda(bda::kKeyHead))) return false;  // full: the key is lost
  mem.SetWord(Bda(tail), word);
  mem.SetWord(Bda(bda::kKeyTail), next);
  return true;
}

std::optional<std::uint16_t> Bios::PeekKey() const {
  if (BufferedKeys() == 0) return std::nullopt;
  return m_.mem().Word(Bda(m_.mem().Word(Bda(bda::kKeyHead))));
}

std::optional<std::uint16_t> Bios::PopKey() {
  const std::optional<std::uint16_t> word = PeekKey();
  if (!word) return word;
  Memory& mem = m_.mem();
  std::uint16_t head = static_cast<std::uint16_t>(mem.Word(Bda(bda::kKeyHead)) + 2);
  if (head >= bda::kKeyBufferEnd) head = bda::kKeyBuffer;
  mem.SetWord(Bda(bda::kKeyHead), head);
  return word;
}

void Bios::ClearKeys() { m_.mem().SetWord(Bda(bda::kKeyHead), m_.mem().Word(Bda(bda::kKeyTail))); }

std::uint8_t Bios::KeyFlags() const { return m_.mem().Byte(Bda(bda::kKeyFlags)); }

void Bios::SetKeyFlags(std::uint8_t flags) { m_.mem().SetByte(Bda(bda::kKeyFlags), flags); }

std::uint32_t Bios::TimerCount() const { return m_.mem().Dword(Bda(bda::kTimerCount)); }

std::uint16_t Bios::Translate(std::uint8_t scan, std::uint8_t flags) {
  const std::uint16_t high = static_cast<std::uint16_t>(scan << 8);
  if (scan >= 0x3B) return high;  // function and keypad keys
  if (scan == 0 || scan > 0x39) return 0;
  const char normal = kNormal[scan];
  if (flags & kAlt) return high;
  if (flags & kCtrl) {
    if (IsLetter(normal)) return static_cast<std::uint16_t>(high | (normal - 'a' + 1));
    if (normal == '\r') return high | '\n';
    if (normal == '\b') return high | 0x7F;
    return 0;
  }
  const bool shift = (flags & (kLeftShift | kRightShift)) != 0;
  char c = shift ? kShifted[scan] : normal;
  if (IsLetter(normal) && (flags & kCapsLock)) c = shift ? normal : kShifted[scan];
  if (scan == 0x0F && shift) return high;  // Shift+Tab
  if (c == 0) return 0;
  return static_cast<std::uint16_t>(high | static_cast<std::uint8_t>(c));
}

void Bios::Timer(Regs&) {
  Memory& mem = m_.mem();
  std::uint32_t count = TimerCount() + 1;
  if (count >= kTicksPerDay) {
    count = 0;
    mem.SetByte(Bda(bda::kMidnight), 1);
  }
  mem.SetDword(Bda(bda::kTimerCount), count);
  Regs user = m_.NewRegs();
  m_.Int(0x1C, user);
  m_.Out(0x20, 0x20);
}

void Bios::Keyboard(Regs&) {
  const std::uint8_t scan = m_.In(0x60);
  std::uint8_t flags = KeyFlags();
  const bool release = (scan & 0x80) != 0;
  const std::uint8_t code = scan & 0x7F;
  std::uint8_t shift_bit = 0;
  switch (code) {
    case 0x2A:
      shift_bit = kLeftShift;
      break;
    case 0x36:
      shift_bit = kRightShift;
      break;
    case 0x1D:
      shift_bit = kCtrl;
      break;
    case 0x38:
      shift_bit = kAlt;
      break;
    default:
      break;
  }
  if (shift_bit != 0) {
    flags = static_cast<std::uint8_t>(release ? flags & ~shift_bit : flags | shift_bit);
    SetKeyFlags(flags);
  } else if (!release && code == 0x3A) {
    SetKeyFlags(static_cast<std::uint8_t>(flags ^ kCapsLock));
  } else if (!release && code == 0x46 && (flags & kCtrl)) {
    ClearKeys();
    Regs brk = m_.NewRegs();
    m_.Int(0x1B, brk);
  } else if (!release) {
    const std::uint16_t word = Translate(code, flags);
    if (word != 0) PushKey(word);
  }
  const std::uint8_t port_b = m_.In(0x61);
  m_.Out(0x61, static_cast<std::uint8_t>(port_b | 0x80));
  m_.Out(0x61, port_b);
  m_.Out(0x20, 0x20);
}

void Bios::KeyService(Regs& r) {
  m_.Sti();
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      while (BufferedKeys() == 0) m_.Poll();
      r.ax = *PopKey();
      break;
    case 0x01:
    case 0x11:
      if (BufferedKeys() == 0) m_.Poll();
      if (const std::optional<std::uint16_t> word = PeekKey()) {
        r.ax = *word;
        r.set_zero(false);
      } else {
        r.set_zero(true);
      }
      break;
    case 0x02:
      r.set_al(KeyFlags());
      break;
    case 0x12:
      r.set_al(KeyFlags());
      r.set_ah(m_.mem().Byte(Bda(bda::kKeyFlags2)));
      break;
    case 0x05:
      r.set_al(PushKey(r.cx) ? 0 : 1);
      break;
    default:
      break;
  }
}

void Bios::Video(Regs& r) {
  m_.Sti();
  m_.RunServiceWork(0x10, r);
  Memory& mem = m_.mem();
  const std::uint8_t mode = mem.Byte(Bda(bda::kVideoMode));
  platform::VideoState& video = platform::Video();
  const auto cursor_word = [&] {
    return static_cast<std::uint16_t>(((video.cursor_row - 1) << 8) | (video.cursor_col - 1));
  };
  switch (r.ah()) {
    case 0x00:
      mem.SetByte(Bda(bda::kVideoMode), r.al() & 0x7F);
      mem.SetWord(Bda(bda::kVideoColumns), (r.al() & 0x7F) < 2 ? 40 : 80);
      break;
    case 0x01:
      platform::SetCursorShape(r.ch() & 0x1F, r.cl() & 0x1F);
      mem.SetWord(Bda(bda::kCursorShape), static_cast<std::uint16_t>((r.ch() << 8) | r.cl()));
      break;
    case 0x02:
      platform::SetCursorPos(r.dl() + 1, r.dh() + 1);
      mem.SetWord(Bda(bda::kCursorPos), r.dx);
      break;
    case 0x03:
      r.dx = cursor_word();
      r.cx = static_cast<std::uint16_t>((video.cursor_start << 8) | video.cursor_end);
      break;
    case 0x08:
      if (TextMode(mode)) {
        const platform::Cell cell = platform::GetCell(video.cursor_col, video.cursor_row);
        r.ax = static_cast<std::uint16_t>((cell.attr << 8) | cell.ch);
      }
      break;
    case 0x09:
    case 0x0A:
      if (TextMode(mode)) {
        for (int i = 0; i < r.cx; ++i) {
          const int col = video.cursor_col + i;
          const platform::Cell old = platform::GetCell(col, video.cursor_row);
          platform::PutChar(col, video.cursor_row, r.al(), r.ah() == 0x09 ? r.bl() : old.attr);
        }
      }
      break;
    case 0x0E:
      if (TextMode(mode)) {
        int col = video.cursor_col;
        int row = video.cursor_row;
        switch (r.al()) {
          case '\r':
            col = 1;
            break;
          case '\n':
            row = row < platform::kScreenRows ? row + 1 : row;
            break;
          case '\b':
            col = col > 1 ? col - 1 : col;
            break;
          case 0x07:
            break;
          default:
            platform::PutChar(col, row, r.al(), platform::GetCell(col, row).attr);
            if (++col > platform::kScreenCols) {
              col = 1;
              row = row < platform::kScreenRows ? row + 1 : row;
            }
        }
        platform::SetCursorPos(col, row);
      }
      break;
    case 0x0F:
      r.set_al(mode);
      r.set_ah(static_cast<std::uint8_t>(mem.Word(Bda(bda::kVideoColumns))));
      r.set_bh(mem.Byte(Bda(bda::kActivePage)));
      break;
    default:
      break;
  }
}

void Bios::Service(std::uint8_t interrupt, Regs& r) {
  m_.Sti();
  m_.RunServiceWork(interrupt, r);
  switch (interrupt) {
    case 0x13:
      r.set_ah(0);
      r.set_carry(false);
      break;
    case 0x14:
      r.ax = 0x6000;  // transmitter empty
      break;
    case 0x17:
      r.set_ah(0x90);  // selected, not busy
      break;
    default:
      break;
  }
}

}  // namespace pc
