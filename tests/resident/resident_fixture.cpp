#include "resident_fixture.h"

#include "platform/exit_chain.h"

namespace residenttest {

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
  std::snprintf(text, sizeof text, "%zu bytes differ from %05zXh (sizes %zu, %zu)", count, first, a.size(), b.size());
  return text;
}

void ResidentFixture::SetUp() {
  platform::ClearFileFaults();
  resident::PopupObserver() = {};
  text_.high = [] {};
  text_.low = [] {};
  text_.line = [this](std::string_view line) { lines_.emplace_back(line); };
  text_.error_beep = [this] { ++beeps_; };
}

void ResidentFixture::TearDown() {
  platform::ClearFileFaults();
  resident::PopupObserver() = {};
  resident::CurrentSite() = {};
  platform::SetExitHandler({});
}

pc::Machine& ResidentFixture::Boot(const pc::PcConfig& config) {
  machine_ = std::make_unique<pc::Machine>(config);
  machine_->dos().SetDriveRoot('C', dir_.path().string());
  return *machine_;
}

int ResidentFixture::GoResident(const resident::ResidentSettings& settings, std::function<void()> proc) {
  return resident::RunOnPc(m(), text_, [&] {
    resident::Resident() = settings;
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
  for (std::uint32_t i = 0; i < (paras - 0x10u) * 16u; ++i) {
    m().mem().SetByte(start + i, static_cast<std::uint8_t>((i * 7u + 3u) ^ (i >> 11)));
  }
  return *p;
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
