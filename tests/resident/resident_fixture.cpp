/*
 * Starts the program on a simulated PC, as a resident or as an unloading second copy, and takes
 * the byte snapshots that tests compare. Boot has to come first, because the other steps reach the
 * machine through machine_. GoResident and Unload both enter through RunOnPc with the shared text_
 * hooks, so what either start writes or beeps collects in lines_ and beeps_. The inspection
 * helpers find the resident copy through the chain and then read its kernel block, so they reflect
 * the machine's state at the moment of the call.
 */
#include "resident_fixture.h"

#include <fstream>
#include <iterator>

#include "platform/exit_chain.h"
#include "platform/video.h"

namespace residenttest {

// Compares only the common length; the sizes reveal a longer tail. For {1,2,3} and {1,9,3,4} the
// result is "1 bytes differ from 00001h (sizes 3, 4)".
std::string Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a == b) return "same";
  std::size_t first = std::string::npos;
  std::size_t count = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    if (first == std::string::npos) first = i;
    ++count;
  }
  char text[96];
  std::snprintf(text, sizeof text, "%zu bytes differ from %05zXh (sizes %zu, %zu)", count, first, a.size(),
                b.size());
  return text;
}

void ResidentFixture::SetUp() {
  platform::ClearFileFaults();
  resident::PopupObserver() = {};
  text_.high = [] {};
  text_.low = [] {};
  // The view is copied into a string of its own, since the text behind it need not outlive the
  // call.
  text_.line = [this](std::string_view line) { lines_.emplace_back(line); };
  text_.error_beep = [this] { ++beeps_; };
}

// The observer, site and exit handler are reached through free functions, not fixture members, so
// they are reset here to keep one test's state out of the next.
void ResidentFixture::TearDown() {
  platform::ClearFileFaults();
  resident::PopupObserver() = {};
  resident::CurrentSite() = {};
  platform::SetExitHandler({});
}

// Booting again replaces the machine, so references and KernelRefs taken from the old one dangle.
// The directory behind C: belongs to the fixture and stays the same.
pc::Machine& ResidentFixture::Boot(const pc::PcConfig& config) {
  machine_ = std::make_unique<pc::Machine>(config);
  machine_->dos().SetDriveRoot('C', dir_.path().string());
  return *machine_;
}

int ResidentFixture::GoResident(const resident::ResidentSettings& settings, std::function<void()> proc) {
  return resident::RunOnPc(m(), text_, [&] {
    resident::Resident() = settings;
    // proc is captured by value because the pop-ups run after GoResident has returned. The count
    // goes up first, so a proc that ends the program is still counted.
    resident::ResidentPath(resident::CurrentSite(), swap1(), swap2(), [this, proc] {
      ++popups_;
      if (proc) proc();
    });
    return 0;
  });
}

int ResidentFixture::Unload(bool swap_message) {
  return resident::RunOnPc(m(), text_, [&] {
    resident::Resident() = Options([&](resident::ResidentSettings& s) { s.SwapMessage = swap_message; });
    resident::UnloadCommand(resident::CurrentSite());
    platform::EndProgram(0);
    return 0;
  });
}

std::optional<resident::KernelRef> ResidentFixture::Resident() {
  const pc::FarPtr d = resident::FindResident(m(), resident::kResidentName);
  if (d.is_null()) return std::nullopt;
  return resident::KernelRef{&m(), m().mem().Far(d.linear() + resident::desc::kKernelPtr).seg};
}

// Returns 0 when no resident copy is found.
std::uint16_t ResidentFixture::ResidentPsp() {
  const std::optional<resident::KernelRef> k = Resident();
  return k ? k->Word(resident::kb::kProgramPsp) : 0;
}

pc::Process ResidentFixture::LoadForeground(std::uint16_t paras) {
  pc::ExecRequest request;
  request.name = "FORE";
  request.min_paras = paras;
  request.max_paras = paras;
  const std::optional<pc::Process> p = m().dos().Load(request);
  EXPECT_TRUE(p.has_value());
  const std::uint32_t start = pc::Linear(p->psp, 0x100);
  // Filling starts behind the 100h-byte PSP, so paras must be at least 10h or the unsigned count
  // wraps. For 1000h paragraphs it writes FF0h * 16 = 65280 bytes.
  for (std::uint32_t i = 0; i < (paras - 0x10u) * 16u; ++i) {
    // The first term repeats after 256 bytes; the shift changes the pattern each 2048 bytes, so a
    // misplaced block shows too. Offset 0 gives 3, offset 2048 gives 2.
    m().mem().SetByte(start + i, static_cast<std::uint8_t>((i * 7u + 3u) ^ (i >> 11)));
  }
  return *p;
}

std::uint16_t ResidentFixture::ResidentParas() {
  const std::uint16_t psp = ResidentPsp();
  for (const pc::MemoryBlock& b : m().dos().Blocks()) {
    // Matching the segment, not the owner, leaves out other blocks the program owns, such as its
    // environment.
    if (b.segment() == psp) return b.paras;
  }
  return 0;
}

std::vector<std::uint8_t> ResidentFixture::StoredImage(resident::KernelRef k) {
  using namespace resident;
  const std::uint32_t size = k.Dword(kb::kSwapImageSize);
  std::vector<std::uint8_t> bytes;
  if (k.Flag(kSwapInEms)) {
    bytes = m().ems().Contents(k.Word(kb::kSwapHandle));
  } else if (k.Flag(kSwapInXms)) {
    const std::vector<std::uint8_t>* block = m().xms().Block(k.Word(kb::kSwapHandle));
    if (!block) return {};
    // Area B starts one byte past the image size: for a size of 1000, at offset 1001.
    const std::size_t from = k.Flag(kXmsAreaB) ? size + 1 : 0;
    bytes.assign(block->begin() + static_cast<std::ptrdiff_t>(from), block->end());
  } else {
    std::ifstream file(swap1(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
    if (bytes.size() != size) return bytes;  // a wrong size shows as it is
  }
  // Cuts off what follows the image in the medium. The minimum keeps a short store short instead
  // of padding it with zeros.
  bytes.resize(std::min<std::size_t>(bytes.size(), size));
  return bytes;
}

std::vector<std::uint8_t> ResidentFixture::ImageInMemory(resident::KernelRef k) {
  return m().mem().Copy(k.At(k.SwapBase()), k.Dword(resident::kb::kSwapImageSize));
}

ResidentFixture::Foreground ResidentFixture::ForegroundState() {
  const std::uint16_t psp = ResidentPsp();
  // Describes the range from the end of the resident block to the top of memory as a process. The
  // overload reads only psp and paras, so the zeros between them do not matter.
  return ForegroundState({static_cast<std::uint16_t>(psp + ResidentParas()), 0, 0,
                          static_cast<std::uint16_t>(pc::kMemoryTopSeg - psp - ResidentParas())});
}

ResidentFixture::Foreground ResidentFixture::ForegroundState(const pc::Process& p) {
  Foreground f;
  f.vectors = m().mem().Copy(0, 1024);
  f.memory = m().mem().Copy(pc::Linear(p.psp, 0), p.paras * 16u);
  const platform::VideoState& video = platform::Video();
  for (const platform::Cell& c : video.cells) {
    f.screen.push_back(c.ch);
    f.screen.push_back(c.attr);
  }
  // The cursor joins the screen bytes, so comparing screens also compares its position.
  f.screen.push_back(static_cast<std::uint8_t>(video.cursor_col));
  f.screen.push_back(static_cast<std::uint8_t>(video.cursor_row));
  return f;
}

void ResidentFixture::PaintScreen() {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      // Neighbouring cells differ, so shifted text is noticed. Row 1, column 1 gets 'C' with
      // attribute 11h; the mask keeps bit 7 clear.
      platform::PutChar(col, row, static_cast<std::uint8_t>('A' + (row + col) % 26),
                        static_cast<std::uint8_t>((row * 16 + col) & 0x7F));
    }
  }
  platform::SetCursorPos(12, 7);
}

std::vector<std::uint8_t> ResidentFixture::Conventional() const {
  return machine_->mem().Copy(0, pc::Linear(pc::kMemoryTopSeg, 0));
}

std::string ResidentFixture::Output() const {
  std::string all;
  for (const std::string& line : lines_) all += line + "\n";
  return all;
}

}  // namespace residenttest
