#include "resident/pc/dos.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_search.h"
#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"
#include "resident/pc/xms.h"

namespace pc {
namespace {

constexpr std::uint16_t kRootParas = 0x40;
constexpr int kHandles = 20;
constexpr std::uint16_t kJft = 0x18;
constexpr int kMaxOpenFiles = 40;
constexpr int kFailOnInt24 = 83;
constexpr int kRetries = 10;
constexpr int kInvalidBlock = 9;

std::uint32_t At(std::uint16_t seg, std::uint16_t off = 0) { return Linear(seg, off); }

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

struct Dos::OpenFile {
  enum class Kind { kFile, kCon, kNul, kAux, kPrn, kEmm };
  Kind kind = Kind::kFile;
  platform::DosFile file;
  int refs = 0;
};

Dos::Dos(Machine& m, const PcConfig& config)
    : m_(m), major_(config.dos_major), minor_(config.dos_minor), indos_{config.indos_offset, kDosSeg} {
  std::uint16_t crit = static_cast<std::uint16_t>(indos_.off - 1);
  if (major_ == 2) {
    crit = static_cast<std::uint16_t>(indos_.off + 1);
  } else if (major_ == 3 && minor_ == 0 && indos_.off != 0x019C) {
    crit = static_cast<std::uint16_t>(indos_.off - 0x01AA);
  }
  crit_err_ = {crit, kDosSeg};

  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (!ec) roots_['C'] = here.string();

  Memory& mem = m_.mem();
  mem.SetByte(At(kFirstMcbSeg), 'Z');
  mem.SetWord(At(kFirstMcbSeg, 1), 0);
  mem.SetWord(At(kFirstMcbSeg, 3), static_cast<std::uint16_t>(kMemoryTopSeg - kFirstMcbSeg - 1));

  Install(0x20, 0x1000, [](Regs&) { throw ProcessExit{0}; });
  Install(0x21, 0x1010, [this](Regs& r) { Int21(r); });
  Install(0x22, 0x1020, [](Regs&) {});
  Install(0x23, 0x1030, [](Regs&) {});
  Install(0x24, 0x1040, [this](Regs& r) {
    ++critical_prompts_;
    r.set_al(3);
  });
  for (std::uint8_t n : {0x25, 0x26}) {
    Install(n, static_cast<std::uint16_t>(0x1000 + n * 16 - 0x200), [this, n](Regs& r) {
      m_.Sti();
      m_.RunServiceWork(n, r);
      r.set_carry(false);
      r.ax = 0;
    });
  }
  Install(0x28, 0x1080, [](Regs&) {});
  Install(0x2F, 0x1090, [this](Regs& r) { Multiplex(r); });

  // The command interpreter, whose resident part sits at the bottom of the
  // memory; every program started from outside is its child.
  ExecRequest shell;
  shell.name = "COMMAND";
  shell.min_paras = kRootParas;
  shell.max_paras = kRootParas;
  Load(shell);
}

Dos::~Dos() = default;

void Dos::Install(std::uint8_t interrupt, std::uint16_t offset, std::function<void(Regs&)> code) {
  const FarPtr at{offset, kDosSeg};
  m_.Bind(at, std::move(code));
  entries_[interrupt] = at;
  m_.mem().SetVector(interrupt, at);
}

FarPtr Dos::Entry(std::uint8_t interrupt) const {
  const auto it = entries_.find(interrupt);
  return it == entries_.end() ? kBiosIret : it->second;
}

std::uint8_t Dos::InDos() const { return m_.mem().Byte(indos_); }

void Dos::SetInDos(std::uint8_t v) { m_.mem().SetByte(indos_, v); }

void Dos::SetNetwork(bool shell, std::uint32_t object_id) {
  net_shell_ = shell;
  net_object_ = object_id;
}

void Dos::SetDriveRoot(char drive, std::string dir) {
  roots_[static_cast<char>(Upper({drive})[0])] = std::move(dir);
}

void Dos::SetDiskGeometry(char drive, DiskGeometry geometry) {
  geometry_[static_cast<char>(Upper({drive})[0])] = geometry;
}

std::optional<DiskGeometry> Dos::Geometry(char drive) const {
  drive = static_cast<char>(Upper({drive})[0]);
  if (const auto it = geometry_.find(drive); it != geometry_.end()) return it->second;
  const auto root = roots_.find(drive);
  if (root == roots_.end()) return std::nullopt;
  struct statvfs info {};
  if (::statvfs(root->second.c_str(), &info) != 0) return std::nullopt;
  const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  const std::uint64_t free_bytes = std::uint64_t{info.f_bavail} * unit;
  const std::uint64_t total_bytes = std::uint64_t{info.f_blocks} * unit;
  DiskGeometry g;
  const std::uint64_t cluster = std::uint64_t{g.sectors_per_cluster} * g.bytes_per_sector;
  g.free_clusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(free_bytes / cluster, 0xFFFF));
  g.total_clusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(total_bytes / cluster, 0xFFFF));
  return g;
}

// ---- memory ----

std::vector<MemoryBlock> Dos::Blocks() const {
  std::vector<MemoryBlock> blocks;
  const Memory& mem = m_.mem();
  std::uint32_t seg = kFirstMcbSeg;
  while (seg < kMemoryTopSeg) {
    const char sig = static_cast<char>(mem.Byte(At(static_cast<std::uint16_t>(seg))));
    if (sig != 'M' && sig != 'Z') break;
    MemoryBlock b{static_cast<std::uint16_t>(seg), sig, mem.Word(At(static_cast<std::uint16_t>(seg), 1)),
                  mem.Word(At(static_cast<std::uint16_t>(seg), 3))};
    blocks.push_back(b);
    if (sig == 'Z') break;
    seg += 1u + b.paras;
  }
  return blocks;
}

bool Dos::InFreeBlock(std::uint32_t linear) const {
  if (linear < At(kFirstMcbSeg) || linear >= At(kMemoryTopSeg)) return false;
  for (const MemoryBlock& b : Blocks()) {
    const std::uint32_t start = At(b.mcb);
    const std::uint32_t end = start + (1u + b.paras) * 16u;
    if (linear >= start && linear < end) return b.owner == 0;
  }
  return false;
}

void Dos::Coalesce() {
  Memory& mem = m_.mem();
  std::uint32_t seg = kFirstMcbSeg;
  while (seg < kMemoryTopSeg) {
    const std::uint32_t at = At(static_cast<std::uint16_t>(seg));
    const std::uint8_t sig = mem.Byte(at);
    if (sig != 'M') break;
    const std::uint16_t size = mem.Word(at + 3);
    const std::uint32_t next = seg + 1u + size;
    const std::uint32_t next_at = At(static_cast<std::uint16_t>(next));
    const std::uint8_t next_sig = mem.Byte(next_at);
    if (mem.Word(at + 1) == 0 && (next_sig == 'M' || next_sig == 'Z') && mem.Word(next_at + 1) == 0) {
      mem.SetByte(at, next_sig);
      mem.SetWord(at + 3, static_cast<std::uint16_t>(size + 1 + mem.Word(next_at + 3)));
      continue;  // the same block may take the next one too
    }
    seg = next;
  }
}

std::uint16_t Dos::LargestFree() {
  Coalesce();
  std::uint16_t largest = 0;
  for (const MemoryBlock& b : Blocks()) {
    if (b.owner == 0) largest = std::max(largest, b.paras);
  }
  return largest;
}

std::optional<std::uint16_t> Dos::Allocate(std::uint16_t paras, std::uint16_t owner) {
  Coalesce();
  Memory& mem = m_.mem();
  for (const MemoryBlock& b : Blocks()) {
    if (b.owner != 0 || b.paras < paras) continue;
    const std::uint32_t at = At(b.mcb);
    if (b.paras > paras) {
      const std::uint16_t rest = static_cast<std::uint16_t>(b.mcb + 1 + paras);
      mem.SetByte(At(rest), static_cast<std::uint8_t>(b.signature));
      mem.SetWord(At(rest, 1), 0);
      mem.SetWord(At(rest, 3), static_cast<std::uint16_t>(b.paras - paras - 1));
      mem.SetByte(at, 'M');
      mem.SetWord(at + 3, paras);
    }
    mem.SetWord(at + 1, owner);
    return b.segment();
  }
  return std::nullopt;
}

int Dos::Free(std::uint16_t segment) {
  Memory& mem = m_.mem();
  const std::uint32_t at = At(static_cast<std::uint16_t>(segment - 1));
  const std::uint8_t sig = mem.Byte(at);
  if (sig != 'M' && sig != 'Z') return kInvalidBlock;
  mem.SetWord(at + 1, 0);
  return 0;
}

int Dos::Resize(std::uint16_t segment, std::uint16_t paras) {
  Memory& mem = m_.mem();
  const std::uint16_t mcb = static_cast<std::uint16_t>(segment - 1);
  const std::uint32_t at = At(mcb);
  std::uint8_t sig = mem.Byte(at);
  if (sig != 'M' && sig != 'Z') return kInvalidBlock;
  Coalesce();
  std::uint16_t size = mem.Word(at + 3);
  if (paras > size) {
    const std::uint32_t next_at = At(static_cast<std::uint16_t>(mcb + 1 + size));
    if (sig != 'M' || mem.Word(next_at + 1) != 0) return platform::kDosNotEnoughMemory;
    const std::uint32_t available = size + 1u + mem.Word(next_at + 3);
    if (paras > available) return platform::kDosNotEnoughMemory;
    sig = mem.Byte(next_at);
    size = static_cast<std::uint16_t>(available);
    mem.SetByte(at, sig);
    mem.SetWord(at + 3, size);
  }
  if (paras < size) {
    const std::uint16_t rest = static_cast<std::uint16_t>(mcb + 1 + paras);
    mem.SetByte(At(rest), sig);
    mem.SetWord(At(rest, 1), 0);
    mem.SetWord(At(rest, 3), static_cast<std::uint16_t>(size - paras - 1));
    mem.SetByte(at, 'M');
    mem.SetWord(at + 3, paras);
  }
  return 0;
}

// ---- programs ----

std::optional<Process> Dos::Load(const ExecRequest& request) {
  Memory& mem = m_.mem();
  std::string env;
  for (const std::string& entry : request.environment) env += entry + '\0';
  env += '\0';
  env += std::string("\x01\x00", 2);
  env += "C:\\" + Upper(request.name) + ".EXE" + '\0';
  const std::uint16_t env_paras = static_cast<std::uint16_t>((env.size() + 15) / 16);
  const std::optional<std::uint16_t> env_seg = Allocate(env_paras, 0xFFFF);
  if (!env_seg) return std::nullopt;
  const std::uint16_t size = std::min(LargestFree(), request.max_paras);
  const std::optional<std::uint16_t> psp = size >= request.min_paras ? Allocate(size, 0xFFFF) : std::nullopt;
  if (!psp) {
    Free(*env_seg);
    return std::nullopt;
  }
  for (std::uint16_t seg : {*env_seg, *psp}) {
    const std::uint32_t mcb = At(static_cast<std::uint16_t>(seg - 1));
    mem.SetWord(mcb + 1, *psp);
    const std::string name = Upper(request.name).substr(0, 8);
    for (int i = 0; i < 8; ++i) {
      mem.SetByte(mcb + 8 + i, i < static_cast<int>(name.size()) ? static_cast<std::uint8_t>(name[i]) : 0);
    }
  }
  for (std::size_t i = 0; i < env.size(); ++i) {
    mem.SetByte(At(*env_seg) + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(env[i]));
  }

  const std::uint32_t base = At(*psp);
  mem.Fill(base, 256, 0);
  mem.SetByte(base, 0xCD);
  mem.SetByte(base + 1, 0x20);
  mem.SetWord(base + 2, static_cast<std::uint16_t>(*psp + size));
  mem.SetFar(base + 0x0A, mem.Vector(0x22));
  mem.SetFar(base + 0x0E, mem.Vector(0x23));
  mem.SetFar(base + 0x12, mem.Vector(0x24));
  mem.SetWord(base + 0x16, current_psp_);
  for (int h = 0; h < kHandles; ++h) mem.SetByte(base + kJft + h, 0xFF);
  if (current_psp_ == 0) {
    // The standard handles: the console three times, then AUX and PRN.
    const OpenFile::Kind kinds[] = {OpenFile::Kind::kCon, OpenFile::Kind::kAux, OpenFile::Kind::kPrn};
    for (OpenFile::Kind kind : kinds) {
      auto file = std::make_unique<OpenFile>();
      file->kind = kind;
      files_.push_back(std::move(file));
    }
    const std::uint8_t standard[] = {0, 0, 0, 1, 2};
    for (int h = 0; h < 5; ++h) {
      mem.SetByte(base + kJft + h, standard[h]);
      ++files_[standard[h]]->refs;
    }
  } else {
    const std::uint32_t parent = At(current_psp_);
    for (int h = 0; h < 5; ++h) {
      const std::uint8_t index = mem.Byte(parent + kJft + h);
      mem.SetByte(base + kJft + h, index);
      if (index < files_.size() && files_[index]) ++files_[index]->refs;
    }
  }
  mem.SetWord(base + 0x2C, *env_seg);
  mem.SetWord(base + 0x32, kHandles);
  mem.SetFar(base + 0x34, FarPtr{kJft, *psp});
  mem.SetByte(base + 0x50, 0xCD);
  mem.SetByte(base + 0x51, 0x21);
  mem.SetByte(base + 0x52, 0xCB);
  mem.SetByte(base + 0x81, 0x0D);

  Process p{*psp, *env_seg, current_psp_, size};
  current_psp_ = *psp;
  dta_ = {0x80, *psp};
  return p;
}

void Dos::EndProgram(const Process& p, int, bool stay, std::uint16_t keep) {
  Memory& mem = m_.mem();
  const std::uint32_t base = At(p.psp);
  mem.SetVector(0x22, mem.Far(base + 0x0A));
  mem.SetVector(0x23, mem.Far(base + 0x0E));
  mem.SetVector(0x24, mem.Far(base + 0x12));
  if (stay) {
    Resize(p.psp, keep);
  } else {
    for (int h = 0; h < kHandles; ++h) CloseHandle(p.psp, static_cast<std::uint16_t>(h));
    for (const MemoryBlock& b : Blocks()) {
      if (b.owner == p.psp) Free(b.segment());
    }
  }
  SetInDos(0);
  current_psp_ = p.parent;
  dta_ = {0x80, p.parent};
}

void Dos::Terminate(const Process& p, int code) { EndProgram(p, code, false, 0); }

int Dos::Exec(const ExecRequest& request) {
  const std::optional<Process> p = Load(request);
  if (!p) return -1;
  const Regs saved = m_.cpu();
  m_.cpu().ds = p->psp;
  m_.cpu().ss = p->psp;
  m_.cpu().sp = static_cast<std::uint16_t>(std::min<std::uint32_t>(p->paras * 16u, 0x10000u) - 2);
  ProcessExit end;
  try {
    end.code = request.main ? request.main() : 0;
  } catch (const ProcessExit& e) {
    end = e;
  }
  EndProgram(*p, end.code, end.stay_resident, end.keep_paras);
  m_.cpu() = saved;
  return end.code & 0xFF;
}

void Dos::ConsoleWaitStep() {
  SetInDos(static_cast<std::uint8_t>(InDos() + 1));
  Regs r = m_.NewRegs();
  try {
    m_.Int(0x28, r);
  } catch (...) {
    SetInDos(static_cast<std::uint8_t>(InDos() - 1));
    throw;
  }
  SetInDos(static_cast<std::uint8_t>(InDos() - 1));
}

// ---- handles and files ----

int Dos::NewHandle(std::unique_ptr<OpenFile> file, std::uint16_t* handle) {
  Memory& mem = m_.mem();
  if (current_psp_ == 0) return platform::kDosTooManyOpenFiles;
  const std::uint32_t jft = At(current_psp_, kJft);
  int h = 0;
  while (h < kHandles && mem.Byte(jft + h) != 0xFF) ++h;
  if (h == kHandles) return platform::kDosTooManyOpenFiles;
  std::size_t index = 0;
  while (index < files_.size() && files_[index]) ++index;
  if (index >= kMaxOpenFiles) return platform::kDosTooManyOpenFiles;
  if (index == files_.size()) files_.emplace_back();
  file->refs = 1;
  files_[index] = std::move(file);
  mem.SetByte(jft + h, static_cast<std::uint8_t>(index));
  *handle = static_cast<std::uint16_t>(h);
  return 0;
}

Dos::OpenFile* Dos::HandleFile(std::uint16_t handle) {
  if (current_psp_ == 0 || handle >= kHandles) return nullptr;
  const std::uint8_t index = m_.mem().Byte(At(current_psp_, static_cast<std::uint16_t>(kJft + handle)));
  return index < files_.size() ? files_[index].get() : nullptr;
}

int Dos::CloseHandle(std::uint16_t psp, std::uint16_t handle) {
  if (psp == 0 || handle >= kHandles) return platform::kDosInvalidHandle;
  const std::uint32_t slot = At(psp, static_cast<std::uint16_t>(kJft + handle));
  const std::uint8_t index = m_.mem().Byte(slot);
  if (index >= files_.size() || !files_[index]) return platform::kDosInvalidHandle;
  m_.mem().SetByte(slot, 0xFF);
  if (--files_[index]->refs == 0) {
    files_[index]->file.Close();
    files_[index].reset();
  }
  return 0;
}

std::string Dos::HostName(const std::string& dos_name, bool* ok) const {
  *ok = true;
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    const auto root = roots_.find(Upper(dos_name.substr(0, 1))[0]);
    if (root == roots_.end()) {
      *ok = false;
      return {};
    }
    std::string rest = dos_name.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
    return root->second + rest;
  }
  return dos_name;
}

std::string Dos::DeviceName(const std::string& dos_name) const {
  const std::size_t slash = dos_name.find_last_of("/\\:");
  std::string last = Upper(slash == std::string::npos ? dos_name : dos_name.substr(slash + 1));
  const std::size_t dot = last.find('.');
  if (dot != std::string::npos) last.resize(dot);
  if (last == "CON" || last == "NUL" || last == "AUX" || last == "PRN") return last;
  if (last == "EMMXXXX0" && ems_device_) return last;
  return {};
}

std::optional<std::uint16_t> Dos::Attributes(const std::string& name) const {
  bool ok = false;
  const std::string host = HostName(name, &ok);
  unsigned attributes = 0;
  if (!ok || platform::GetFileAttributes(host, &attributes) != 0) return std::nullopt;
  if (const auto it = attributes_.find(host); it != attributes_.end()) {
    return static_cast<std::uint16_t>((it->second & ~platform::kAttrReadOnly) |
                                      (attributes & platform::kAttrReadOnly));
  }
  return static_cast<std::uint16_t>(attributes);
}

int Dos::Critical(bool writing, const std::function<int()>& op) {
  for (int attempt = 0;; ++attempt) {
    const int code = op();
    if (code < platform::kDosWriteProtected || code > platform::kDosHardwareFailure) return code;
    Regs r = m_.NewRegs();
    r.set_ah(writing ? 0x01 : 0x00);
    r.set_al(drive_);
    r.di = static_cast<std::uint16_t>(code - platform::kDosWriteProtected);
    m_.mem().SetByte(crit_err_, 1);
    try {
      m_.Int(0x24, r);
    } catch (...) {
      m_.mem().SetByte(crit_err_, 0);
      throw;
    }
    m_.mem().SetByte(crit_err_, 0);
    switch (r.al()) {
      case 0:
        return 0;
      case 1:
        if (attempt < kRetries) continue;
        return kFailOnInt24;
      case 2:
        throw ProcessExit{code};
      default:
        return kFailOnInt24;
    }
  }
}

int Dos::Create(Regs& r) {
  const std::string name = m_.mem().Asciiz(r.ds_dx().linear());
  auto file = std::make_unique<OpenFile>();
  if (const std::string device = DeviceName(name); !device.empty()) {
    file->kind = device == "CON" ? OpenFile::Kind::kCon : OpenFile::Kind::kNul;
  } else {
    bool ok = false;
    const std::string host = HostName(name, &ok);
    if (!ok) return platform::kDosPathNotFound;
    const std::uint16_t attributes =
        r.cx & (platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive);
    // A hidden or system file (the swap files) is the program's own: made
    // for its owner only from the first moment, never through a link.
    const bool own = (attributes & (platform::kAttrHidden | platform::kAttrSystem)) != 0;
    if (const int code =
            file->file.Assign(host, own ? platform::FileGuard::kOwn : platform::FileGuard::kNone))
      return code;
    if (const int code = Critical(true, [&] { return file->file.Rewrite(); })) return code;
    attributes_[host] = static_cast<std::uint16_t>(attributes | platform::kAttrArchive);
  }
  std::uint16_t handle = 0;
  if (const int code = NewHandle(std::move(file), &handle)) return code;
  r.ax = handle;
  return 0;
}

int Dos::Open(Regs& r) {
  const std::string name = m_.mem().Asciiz(r.ds_dx().linear());
  auto file = std::make_unique<OpenFile>();
  if (const std::string device = DeviceName(name); !device.empty()) {
    file->kind = device == "CON"        ? OpenFile::Kind::kCon
                 : device == "EMMXXXX0" ? OpenFile::Kind::kEmm
                                        : OpenFile::Kind::kNul;
  } else {
    bool ok = false;
    const std::string host = HostName(name, &ok);
    if (!ok) return platform::kDosPathNotFound;
    const int access = r.al() & 7;
    if (access > 2) return 12;  // invalid access code
    const platform::OpenMode mode = access == 0   ? platform::OpenMode::kRead
                                    : access == 1 ? platform::OpenMode::kWrite
                                                  : platform::OpenMode::kReadWrite;
    if (const int code = file->file.Assign(host)) return code;
    if (const int code = Critical(access != 0, [&] { return file->file.Reset(mode); })) return code;
  }
  std::uint16_t handle = 0;
  if (const int code = NewHandle(std::move(file), &handle)) return code;
  r.ax = handle;
  return 0;
}

int Dos::Read(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return platform::kDosInvalidHandle;
  std::vector<std::uint8_t> buffer(r.cx);
  std::size_t got = 0;
  if (f->kind == OpenFile::Kind::kFile) {
    if (const int code = Critical(false, [&] { return f->file.Read(buffer.data(), buffer.size(), &got); })) {
      return code;
    }
  }
  buffer.resize(got);
  m_.mem().Write(r.ds_dx().linear(), buffer);
  r.ax = static_cast<std::uint16_t>(got);
  return 0;
}

int Dos::Write(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return platform::kDosInvalidHandle;
  const std::vector<std::uint8_t> bytes = m_.mem().Copy(r.ds_dx().linear(), r.cx);
  switch (f->kind) {
    case OpenFile::Kind::kCon:
      console_.append(bytes.begin(), bytes.end());
      break;
    case OpenFile::Kind::kFile: {
      const int code = Critical(true, [&] { return f->file.Write(bytes.data(), bytes.size()); });
      if (code == platform::kDosShortWrite) {
        r.ax = 0;  // the disk is full: nothing counted as written
        return 0;
      }
      if (code) return code;
      break;
    }
    default:
      break;
  }
  r.ax = r.cx;
  return 0;
}

int Dos::Seek(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return platform::kDosInvalidHandle;
  const std::int64_t offset = static_cast<std::int32_t>((static_cast<std::uint32_t>(r.cx) << 16) | r.dx);
  std::int64_t base = 0;
  if (r.al() == 1) {
    base = f->file.position();
  } else if (r.al() == 2) {
    if (const int code = f->file.Size(&base)) return code;
  } else if (r.al() != 0) {
    return platform::kDosInvalidFunction;
  }
  const std::int64_t position = std::max<std::int64_t>(0, base + offset);
  if (f->kind == OpenFile::Kind::kFile) {
    if (const int code = Critical(false, [&] { return f->file.Seek(position); })) return code;
  }
  r.ax = static_cast<std::uint16_t>(position);
  r.dx = static_cast<std::uint16_t>(position >> 16);
  return 0;
}

int Dos::DeleteFile(Regs& r) {
  bool ok = false;
  const std::string host = HostName(m_.mem().Asciiz(r.ds_dx().linear()), &ok);
  if (!ok) return platform::kDosPathNotFound;
  if (const int code = Critical(true, [&] { return platform::EraseFile(host); })) return code;
  attributes_.erase(host);
  return 0;
}

int Dos::Rename(Regs& r) {
  bool ok_from = false;
  bool ok_to = false;
  const std::string from = HostName(m_.mem().Asciiz(r.ds_dx().linear()), &ok_from);
  const std::string to = HostName(m_.mem().Asciiz(r.es_di().linear()), &ok_to);
  if (!ok_from || !ok_to) return platform::kDosPathNotFound;
  if (const int code = Critical(true, [&] { return platform::RenameFile(from, to); })) return code;
  if (const auto it = attributes_.find(from); it != attributes_.end()) {
    attributes_[to] = it->second;
    attributes_.erase(from);
  }
  return 0;
}

int Dos::FileAttributes(Regs& r) {
  const std::string name = m_.mem().Asciiz(r.ds_dx().linear());
  bool ok = false;
  const std::string host = HostName(name, &ok);
  if (!ok) return platform::kDosPathNotFound;
  unsigned current = 0;
  if (const int code = Critical(false, [&] { return platform::GetFileAttributes(host, &current); }))
    return code;
  if (r.al() == 0) {
    r.cx = *Attributes(name);
    return 0;
  }
  if (r.al() != 1) return platform::kDosInvalidFunction;
  if (r.cx & (platform::kAttrVolume | platform::kAttrDirectory)) return platform::kDosAccessDenied;
  if (const int code =
          Critical(true, [&] { return platform::SetFileAttributes(host, r.cx & platform::kAttrReadOnly); })) {
    return code;
  }
  const std::uint16_t kept = r.cx & (platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive);
  attributes_[host] = kept;
  return 0;
}

int Dos::Ioctl(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return platform::kDosInvalidHandle;
  const bool device = f->kind != OpenFile::Kind::kFile;
  switch (r.al()) {
    case 0x00:
      r.dx =
          device ? static_cast<std::uint16_t>(0x80 | (f->kind == OpenFile::Kind::kCon ? 0x03 : 0)) : drive_;
      return 0;
    case 0x07:
      r.set_al((f->kind == OpenFile::Kind::kEmm && !ems_ready_) ? 0x00 : 0xFF);
      return 0;
    case 0x0A:
      r.dx = (f->kind == OpenFile::Kind::kEmm && ems_remote_) ? 0x8000 : 0;
      return 0;
    default:
      return platform::kDosInvalidFunction;
  }
}

int Dos::FreeSpace(Regs& r) {
  const int drive = r.dl() == 0 ? drive_ : r.dl() - 1;
  const std::optional<DiskGeometry> g = Geometry(static_cast<char>('A' + drive));
  if (!g) {
    r.ax = 0xFFFF;
    return 0;
  }
  r.ax = g->sectors_per_cluster;
  r.bx = g->free_clusters;
  r.cx = g->bytes_per_sector;
  r.dx = g->total_clusters;
  return 0;
}

void Dos::Network(Regs& r) {
  r.set_al(0);
  if (!net_shell_) return;
  Memory& mem = m_.mem();
  if (mem.Byte(r.ds_si().linear() + 2) != 0x46) return;
  const std::uint32_t reply = r.es_di().linear();
  mem.SetByte(reply + 2, net_object_ ? 0x11 : 0);
  // NetWare sends its numbers high byte first.
  for (int i = 0; i < 4; ++i)
    mem.SetByte(reply + 3 + i, static_cast<std::uint8_t>(net_object_ >> (24 - 8 * i)));
}

void Dos::Multiplex(Regs& r) {
  if (r.ax == 0x4300 && m_.xms().installed()) {
    r.set_al(0x80);
  } else if (r.ax == 0x4310 && m_.xms().installed()) {
    r.es = m_.xms().entry().seg;
    r.bx = m_.xms().entry().off;
  }
}

void Dos::Int21(Regs& r) {
  const std::uint8_t function = r.ah();
  const bool counts = function != 0x33 && function != 0x50 && function != 0x51 && function != 0x62;
  struct InDosScope {
    Dos& dos;
    bool on;
    InDosScope(Dos& d, bool o) : dos(d), on(o) {
      if (on) dos.SetInDos(static_cast<std::uint8_t>(dos.InDos() + 1));
    }
    ~InDosScope() {
      if (on && dos.InDos() > 0) dos.SetInDos(static_cast<std::uint8_t>(dos.InDos() - 1));
    }
  } scope(*this, counts);
  m_.Sti();
  Memory& mem = m_.mem();
  int error = 0;
  switch (function) {
    case 0x19:
      r.set_al(drive_);
      break;
    case 0x1A:
      dta_ = r.ds_dx();
      break;
    case 0x25:
      mem.SetVector(r.al(), r.ds_dx());
      break;
    case 0x2F:
      r.es = dta_.seg;
      r.bx = dta_.off;
      break;
    case 0x30:
      r.set_al(major_);
      r.set_ah(minor_);
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x31:
      throw ProcessExit{r.al(), true, r.dx};
    case 0x33:
      if (r.al() == 0x00) {
        r.set_dl(break_checking_ ? 1 : 0);
      } else if (r.al() == 0x01) {
        break_checking_ = r.dl() != 0;
      } else if (r.al() == 0x05) {
        r.set_dl(3);
      }
      break;
    case 0x34:
      r.es = indos_.seg;
      r.bx = indos_.off;
      break;
    case 0x35: {
      const FarPtr v = mem.Vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      break;
    }
    case 0x36:
      error = FreeSpace(r);
      break;
    case 0x3C:
      error = Create(r);
      break;
    case 0x3D:
      error = Open(r);
      break;
    case 0x3E:
      error = CloseHandle(current_psp_, r.bx);
      break;
    case 0x3F:
      error = Read(r);
      break;
    case 0x40:
      error = Write(r);
      break;
    case 0x41:
      error = DeleteFile(r);
      break;
    case 0x42:
      error = Seek(r);
      break;
    case 0x43:
      error = FileAttributes(r);
      break;
    case 0x44:
      error = Ioctl(r);
      break;
    case 0x48:
      if (const std::optional<std::uint16_t> seg = Allocate(r.bx, current_psp_)) {
        r.ax = *seg;
      } else {
        error = platform::kDosNotEnoughMemory;
        r.bx = LargestFree();
      }
      break;
    case 0x49:
      error = Free(r.es);
      break;
    case 0x4A:
      error = Resize(r.es, r.bx);
      break;
    case 0x4C:
      throw ProcessExit{r.al()};
    case 0x50:
      current_psp_ = r.bx;
      break;
    case 0x51:
    case 0x62:
      r.bx = current_psp_;
      break;
    case 0x56:
      error = Rename(r);
      break;
    case 0xE3:
      Network(r);
      break;
    default:
      r.set_al(0);
      break;
  }
  r.set_carry(error != 0);
  if (error != 0) r.ax = static_cast<std::uint16_t>(error);
}

}  // namespace pc
