#include "storage/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_trust.h"
#include "storage/byte_order.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/journal_hooks.h"
#include "storage/internal/pool_access.h"
#include "storage/io_report.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

constexpr std::string_view kMagic = "CDLJRNL1";
// Failures while a change is protected are reported as part of writing the
// page; failures while a journal is played back under a name of their own.
constexpr std::string_view kWriteRoutine = "WriteToDisk";
constexpr std::string_view kReadRoutine = "ReadFromDisk";
constexpr std::string_view kRecoverRoutine = "RecoverJournal";

constexpr std::uint8_t kPageRecord = 1;
constexpr std::uint8_t kAsideRecord = 2;
constexpr std::size_t kRecordHead = 6;  // kind, file number, page number
constexpr std::size_t kCrcSize = 4;
constexpr std::size_t kPageRecordSize = kRecordHead + kPageSize + kCrcSize;
constexpr std::size_t kAsideRecordSize = kRecordHead + kCrcSize;
constexpr std::size_t kHeaderFixed = 18;
constexpr std::size_t kMaxFiles = 100;  // two digits in the set-aside names
constexpr std::size_t kMaxHeader = kHeaderFixed + kMaxFiles * (1 + 255 + 8) + kCrcSize;

JournalState& State() { return Engine().journal; }

// ---- Bytes ----------------------------------------------------------------

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  crc = ~crc;
  for (std::uint8_t b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// A record's checksum covers the journal's salt, so neither zeros nor the
// records of an older journal can pass for its own.
std::uint32_t RecordCrc(std::uint32_t salt, std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 4> salt_bytes;
  PutU32(salt_bytes.data(), salt);
  return Crc32(Crc32(0, salt_bytes), bytes);
}

void PutI64(std::uint8_t* p, std::int64_t v) {
  PutU32(p, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
  PutU32(p + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}

std::int64_t GetI64(const std::uint8_t* p) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(GetU32(p)) |
                                   (static_cast<std::uint64_t>(GetU32(p + 4)) << 32));
}

std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string AsideName(const std::string& journal, std::size_t number) {
  std::string base = journal;
  const std::size_t slash = base.rfind('/');
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02zu", number);
  return base + ".J" + digits;
}

bool Exists(const std::string& name) {
  std::int64_t bytes = 0;
  return platform::FileLength(name, &bytes) == platform::kDosOk;
}

std::int64_t LengthOf(const std::string& name) {
  std::int64_t bytes = 0;
  return platform::FileLength(name, &bytes) == platform::kDosOk ? bytes : -1;
}

// The saved names as the header holds them.
struct Header {
  std::uint32_t salt = 0;
  std::size_t length = 0;
  std::vector<std::string> names;
  std::vector<std::int64_t> sizes;
};

std::vector<std::uint8_t> EncodeHeader(const JournalState& j) {
  std::vector<std::uint8_t> bytes(kHeaderFixed);
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  PutU32(bytes.data() + 8, j.salt);
  PutU16(bytes.data() + 16, static_cast<std::uint16_t>(j.files.size()));
  for (const JournalFile& f : j.files) {
    bytes.push_back(static_cast<std::uint8_t>(f.bare.size()));
    bytes.insert(bytes.end(), f.bare.begin(), f.bare.end());
    std::array<std::uint8_t, 8> size;
    PutI64(size.data(), f.saved_size);
    bytes.insert(bytes.end(), size.begin(), size.end());
  }
  PutU32(bytes.data() + 12, static_cast<std::uint32_t>(bytes.size() + kCrcSize));
  std::array<std::uint8_t, 4> crc;
  PutU32(crc.data(), Crc32(0, bytes));
  bytes.insert(bytes.end(), crc.begin(), crc.end());
  return bytes;
}

// Up to `size` bytes of the journal at `offset`: how many it holds there.
// Only its end may cut a record short; a read that fails is reported.
std::size_t ReadJournalAt(platform::DosFile& in, const std::string& name, std::int64_t offset,
                          std::uint8_t* bytes, std::size_t size) {
  CheckIo(in.Seek(offset), kRecoverRoutine, name, IoOperation::kSeek);
  std::size_t got = 0;
  CheckIo(in.Read(bytes, size, &got), kRecoverRoutine, name, IoOperation::kRead);
  return got;
}

// The header, or nothing when it does not check (torn while it was made).
// REQUIRES: `in` is open at the journal `name`.
std::optional<Header> ReadHeader(platform::DosFile& in, const std::string& name) {
  std::vector<std::uint8_t> bytes(kHeaderFixed);
  if (ReadJournalAt(in, name, 0, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return std::nullopt;
  const std::size_t length = GetU32(bytes.data() + 12);
  if (length < kHeaderFixed + kCrcSize || length > kMaxHeader) return std::nullopt;
  bytes.resize(length);
  const std::size_t rest = length - kHeaderFixed;
  if (ReadJournalAt(in, name, kHeaderFixed, bytes.data() + kHeaderFixed, rest) != rest) return std::nullopt;
  const std::span<const std::uint8_t> body(bytes.data(), length - kCrcSize);
  if (GetU32(bytes.data() + length - kCrcSize) != Crc32(0, body)) return std::nullopt;
  Header header;
  header.salt = GetU32(bytes.data() + 8);
  header.length = length;
  const std::size_t count = GetU16(bytes.data() + 16);
  std::size_t at = kHeaderFixed;
  for (std::size_t k = 0; k < count; ++k) {
    if (at + 1 > body.size()) return std::nullopt;
    const std::size_t name_length = bytes[at];
    if (at + 1 + name_length + 8 > body.size()) return std::nullopt;
    header.names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 1), name_length);
    header.sizes.push_back(GetI64(bytes.data() + at + 1 + name_length));
    at += 1 + name_length + 8;
  }
  if (at != body.size()) return std::nullopt;
  return header;
}

struct RecordHead {
  std::uint8_t kind = 0;
  std::size_t file = 0;
  std::int32_t page = 0;
};

// The record at `offset`, when it is whole and checks; its page bytes go to
// `page` for a saved page.
std::optional<RecordHead> ReadRecord(platform::DosFile& in, const std::string& name, const Header& header,
                                     std::int64_t offset, std::array<std::uint8_t, kPageRecordSize>& bytes) {
  if (ReadJournalAt(in, name, offset, bytes.data(), kRecordHead) != kRecordHead) return std::nullopt;
  RecordHead head{bytes[0], bytes[1], GetI32(bytes.data() + 2)};
  if (head.kind != kPageRecord && head.kind != kAsideRecord) return std::nullopt;
  if (head.file >= header.names.size() || head.page < 0) return std::nullopt;
  const std::size_t size = head.kind == kPageRecord ? kPageRecordSize : kAsideRecordSize;
  const std::size_t rest = size - kRecordHead;
  if (ReadJournalAt(in, name, offset + std::int64_t{kRecordHead}, bytes.data() + kRecordHead, rest) != rest) {
    return std::nullopt;
  }
  const std::uint32_t crc = GetU32(bytes.data() + size - kCrcSize);
  if (crc != RecordCrc(header.salt, std::span<const std::uint8_t>(bytes.data(), size - kCrcSize))) {
    return std::nullopt;
  }
  return head;
}

void AppendRecord(JournalState& j, std::uint8_t kind, std::size_t file, std::int32_t page,
                  std::span<const std::uint8_t> saved) {
  const std::size_t start = j.batch.size();
  j.batch.resize(start + kRecordHead);
  j.batch[start] = kind;
  j.batch[start + 1] = static_cast<std::uint8_t>(file);
  PutI32(j.batch.data() + start + 2, page);
  j.batch.insert(j.batch.end(), saved.begin(), saved.end());
  std::array<std::uint8_t, 4> crc;
  PutU32(crc.data(),
         RecordCrc(j.salt, std::span<const std::uint8_t>(j.batch.data() + start, j.batch.size() - start)));
  j.batch.insert(j.batch.end(), crc.begin(), crc.end());
}

// ---- Writing the journal --------------------------------------------------

// The batch (after the header, the first time) goes to the journal after
// its durable part and is synced, and the first time the journal's entry in
// its directory as well; a failed batch leaves the durable part as it was,
// so it can be tried again.
void WriteBatch(JournalState& j) {
  if (j.batch.empty() && j.pending_header.empty()) return;
  CheckIo(j.file.Seek(j.durable_end), kWriteRoutine, j.name, IoOperation::kSeek);
  for (const std::vector<std::uint8_t>* part : {&j.pending_header, &j.batch}) {
    if (!part->empty())
      CheckIo(j.file.Write(part->data(), part->size()), kWriteRoutine, j.name, IoOperation::kWrite);
  }
  CheckIo(j.file.Sync(), kWriteRoutine, j.name, IoOperation::kWrite);
  if (!j.pending_header.empty()) {
    CheckIo(platform::SyncDirectory(j.directory), kWriteRoutine, j.name, IoOperation::kWrite);
    j.durable_end += static_cast<std::int64_t>(j.pending_header.size());
    j.pending_header.clear();
  }
  j.durable_end += static_cast<std::int64_t>(j.batch.size());
  j.batch.clear();
}

// Before a change that needs no record (growth, a file made): the header.
void MakeHeaderDurable(JournalState& j) {
  if (j.pending_header.empty()) return;
  j.batch.clear();
  WriteBatch(j);
}

void ResetInterval(JournalState& j) {
  j.open = false;
  (void)j.file.Close();
  j.pending_header.clear();
  j.durable_end = 0;
  j.directory_changed = false;
  j.batch.clear();
  for (JournalFile& f : j.files) {
    (void)f.reader.Close();
    f.saved_size = -1;
    f.saved_pages = 0;
    f.journaled.clear();
    f.replaced = false;
    f.set_aside = false;
    f.written = false;
  }
}

// The first change of an interval: the saved lengths are taken and the
// journal made; its header is written and synced, and the journal entered
// durably in its directory, with the first batch or on its own before the
// change reaches any file.
void OpenInterval(JournalState& j) {
  if (j.open) return;
  for (JournalFile& f : j.files) {
    f.saved_size = LengthOf(f.name);
    f.saved_pages = f.saved_size < 0 ? 0 : (f.saved_size + kPageSize - 1) / kPageSize;
    f.journaled.assign(static_cast<std::size_t>(f.saved_pages), false);
    f.replaced = f.saved_size < 0;
    f.set_aside = false;
    f.written = false;
  }
  j.salt = std::random_device{}();
  CheckIo(j.file.Assign(j.name, platform::FileGuard::kOwn), kWriteRoutine, j.name, IoOperation::kAssign);
  CheckIo(j.file.Rewrite(), kWriteRoutine, j.name, IoOperation::kRewrite);
  j.pending_header = EncodeHeader(j);
  j.durable_end = 0;
  j.batch.clear();
  j.open = true;
}

int IndexOfId(const JournalState& j, std::uint32_t id) {
  return id < j.index_of_id.size() ? j.index_of_id[id] - 1 : -1;
}

int IndexOfName(const JournalState& j, const std::string& name) {
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    if (j.files[k].name == name) return static_cast<int>(k);
  }
  return -1;
}

bool NeedsJournal(const JournalFile& f, std::int32_t page) {
  return !f.replaced && page < f.saved_pages && !f.journaled[static_cast<std::size_t>(page)];
}

void ReadSavedPage(JournalFile& f, std::int32_t page, std::array<std::uint8_t, kPageSize>& out) {
  if (!f.reader.IsOpen()) {
    CheckIo(f.reader.Assign(f.name, platform::FileGuard::kOwn), kReadRoutine, f.name, IoOperation::kAssign);
    CheckIo(f.reader.Reset(platform::OpenMode::kRead), kReadRoutine, f.name, IoOperation::kReset);
  }
  out.fill(0);  // a short last page reads as zeros beyond the end
  std::size_t got = 0;
  CheckIo(f.reader.Seek(std::int64_t{page} * kPageSize), kReadRoutine, f.name, IoOperation::kSeek);
  CheckIo(f.reader.Read(out.data(), out.size(), &got), kReadRoutine, f.name, IoOperation::kRead);
}

// Journals page `page` of file `first` and, in the same batch, every other
// changed page in the pool that holds saved contents not yet journaled.
void JournalChangedPages(JournalState& j, std::size_t first, std::int32_t page) {
  j.batch.clear();  // what a failed batch left is built again
  std::vector<std::pair<std::size_t, std::int32_t>> pages{{first, page}};
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    const JournalFile& f = j.files[k];
    if (f.replaced) continue;
    ForEachChangedPage(f.id, [&](std::int32_t p) {
      if (NeedsJournal(f, p) && !(k == first && p == page)) pages.emplace_back(k, p);
    });
  }
  std::sort(pages.begin(), pages.end());
  std::array<std::uint8_t, kPageSize> saved;
  for (const auto& [k, p] : pages) {
    ReadSavedPage(j.files[k], p, saved);
    AppendRecord(j, kPageRecord, k, p, saved);
  }
  WriteBatch(j);
  for (const auto& [k, p] : pages) j.files[k].journaled[static_cast<std::size_t>(p)] = true;
}

// The saved version of file k goes aside, its record durable first.
void SetAside(JournalState& j, std::size_t k) {
  JournalFile& f = j.files[k];
  (void)f.reader.Close();  // it would follow the file aside
  j.batch.clear();
  AppendRecord(j, kAsideRecord, k, 0, {});
  WriteBatch(j);
  CheckIo(platform::ReplaceFile(f.name, f.aside), kWriteRoutine, f.name, IoOperation::kRename);
  f.set_aside = true;
  j.directory_changed = true;
}

// From now on the file is one of this interval: nothing of it goes to the
// journal, and roll-back puts the saved version back instead.
void MarkReplaced(JournalFile& f) {
  f.replaced = true;
  f.saved_pages = 0;
  f.journaled.clear();
}

void SyncFile(JournalFile& f) {
  if (!f.reader.IsOpen()) {
    if (!Exists(f.name)) return;  // deleted again in this interval
    CheckIo(f.reader.Assign(f.name, platform::FileGuard::kOwn), kWriteRoutine, f.name, IoOperation::kAssign);
    CheckIo(f.reader.Reset(platform::OpenMode::kRead), kWriteRoutine, f.name, IoOperation::kReset);
  }
  CheckIo(f.reader.Sync(), kWriteRoutine, f.name, IoOperation::kWrite);
}

// ---- Playing a journal back -----------------------------------------------

void RemoveStrayAsides(const std::vector<std::string>& asides) {
  for (const std::string& aside : asides) {
    if (Exists(aside)) (void)platform::EraseFile(aside);  // not checked: a stray that stays harms nothing
  }
}

std::vector<std::string> BareNames(const std::string& journal_name, const std::vector<std::string>& files) {
  const std::string dir = DirectoryOf(journal_name);
  std::vector<std::string> bare;
  for (const std::string& name : files) {
    bare.push_back(name.compare(0, dir.size(), dir) == 0 ? name.substr(dir.size()) : name);
  }
  return bare;
}

void ForgetInEngine(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    // Writes a move of its pages still owes belong to the changes undone.
    if (JournalSyncsFile(PoolFileId(name))) DiscardOwedWrites(PoolFileId(name));
    DropFilePages(name);
    CloseFile(name);
    RaiseFileGeneration(name);
  }
}

void CheckRecovery(int code, const std::string& file, IoOperation op) {
  CheckIo(code, kRecoverRoutine, file, op);
}

}  // namespace

Recovery RecoverJournal(const std::string& journal_name, const std::vector<std::string>& files) {
  ForgetInEngine(files);
  std::vector<std::string> asides;
  for (std::size_t k = 0; k < files.size(); ++k) asides.push_back(AsideName(journal_name, k));
  const std::string dir = DirectoryOf(journal_name);
  if (!Exists(journal_name)) {
    RemoveStrayAsides(asides);
    return Recovery::kClean;
  }
  if (CheckJournal(journal_name, files) == JournalCheck::kForeign) {
    ReportDamage(kRecoverRoutine, journal_name, kForeignJournal);
  }

  platform::DosFile in;
  CheckRecovery(in.Assign(journal_name, platform::FileGuard::kOwn), journal_name, IoOperation::kAssign);
  CheckRecovery(in.Reset(platform::OpenMode::kRead), journal_name, IoOperation::kReset);
  const std::optional<Header> header = ReadHeader(in, journal_name);
  if (!header) {
    (void)in.Close();
    CheckRecovery(platform::EraseFile(journal_name), journal_name, IoOperation::kRewrite);
    CheckRecovery(platform::SyncDirectory(dir), journal_name, IoOperation::kWrite);
    RemoveStrayAsides(asides);
    return Recovery::kTornRemoved;
  }
  if (header->names != BareNames(journal_name, files))
    ReportDamage(kRecoverRoutine, journal_name, kDamagedJournal);

  // The records up to the first that does not check.
  std::array<std::uint8_t, kPageRecordSize> bytes;
  std::vector<std::pair<std::int64_t, RecordHead>> pages;
  std::vector<bool> set_aside(files.size(), false);
  std::int64_t offset = static_cast<std::int64_t>(header->length);
  while (std::optional<RecordHead> head = ReadRecord(in, journal_name, *header, offset, bytes)) {
    if (head->kind == kAsideRecord) {
      set_aside[head->file] = true;
      offset += static_cast<std::int64_t>(kAsideRecordSize);
    } else {
      pages.emplace_back(offset, *head);
      offset += static_cast<std::int64_t>(kPageRecordSize);
    }
  }

  // Saved versions set aside come back first: the saved pages belong to them.
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (set_aside[k] && Exists(asides[k])) {
      CheckRecovery(platform::ReplaceFile(asides[k], files[k]), files[k], IoOperation::kRename);
    }
  }
  std::vector<platform::DosFile> targets(files.size());
  std::set<std::pair<std::size_t, std::int32_t>> restored;
  for (const auto& [at, head] : pages) {
    // The first record of a page holds its saved contents.
    if (!restored.insert({head.file, head.page}).second) continue;
    platform::DosFile& target = targets[head.file];
    const std::string& name = files[head.file];
    if (!target.IsOpen()) {
      if (!Exists(name)) continue;
      CheckRecovery(target.Assign(name, platform::FileGuard::kOwn), name, IoOperation::kAssign);
      CheckRecovery(target.Reset(platform::OpenMode::kReadWrite), name, IoOperation::kReset);
    }
    CheckRecovery(in.Seek(at + static_cast<std::int64_t>(kRecordHead)), journal_name, IoOperation::kSeek);
    CheckRecovery(in.ReadExact(bytes.data(), kPageSize), journal_name, IoOperation::kRead);
    CheckRecovery(target.Seek(std::int64_t{head.page} * kPageSize), name, IoOperation::kSeek);
    CheckRecovery(target.Write(bytes.data(), kPageSize), name, IoOperation::kWrite);
  }
  // Lengths as saved: growth cut back, files made since the save deleted.
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string& name = files[k];
    const std::int64_t saved = header->sizes[k];
    const std::int64_t now = LengthOf(name);
    if (saved < 0) {
      if (now >= 0) CheckRecovery(platform::EraseFile(name), name, IoOperation::kRewrite);
      continue;
    }
    if (now <= saved) continue;
    platform::DosFile& target = targets[k];
    if (!target.IsOpen()) {
      CheckRecovery(target.Assign(name, platform::FileGuard::kOwn), name, IoOperation::kAssign);
      CheckRecovery(target.Reset(platform::OpenMode::kReadWrite), name, IoOperation::kReset);
    }
    CheckRecovery(target.Truncate(saved), name, IoOperation::kRewrite);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (targets[k].IsOpen()) CheckRecovery(targets[k].Sync(), files[k], IoOperation::kWrite);
  }
  CheckRecovery(platform::SyncDirectory(dir), files.empty() ? journal_name : files[0], IoOperation::kWrite);
  (void)in.Close();
  CheckRecovery(platform::EraseFile(journal_name), journal_name, IoOperation::kRewrite);
  CheckRecovery(platform::SyncDirectory(dir), journal_name, IoOperation::kWrite);
  RemoveStrayAsides(asides);
  ForgetInEngine(files);
  return Recovery::kRolledBack;
}

JournalCheck CheckJournal(const std::string& journal_name, const std::vector<std::string>& files) {
  struct stat info {};
  if (::lstat(journal_name.c_str(), &info) != 0) return JournalCheck::kNone;
  bool own = platform::IsOwnRegularFile(journal_name);
  for (std::size_t k = 0; own && k < files.size(); ++k) {
    for (const std::string& name : {files[k], AsideName(journal_name, k)}) {
      own = own && (::lstat(name.c_str(), &info) != 0 || platform::IsOwnRegularFile(name));
    }
  }
  return own ? JournalCheck::kOwn : JournalCheck::kForeign;
}

void StartJournal(const std::string& journal_name, const std::vector<std::string>& files) {
  StopJournal();
  RecoverJournal(journal_name, files);
  JournalState& j = State();
  j.active = true;
  j.name = journal_name;
  j.directory = DirectoryOf(journal_name);
  const std::vector<std::string> bare = BareNames(journal_name, files);
  for (std::size_t k = 0; k < files.size() && k < kMaxFiles; ++k) {
    JournalFile& f = j.files.emplace_back();
    f.name = files[k];
    f.bare = bare[k].substr(0, 255);
    f.aside = AsideName(journal_name, k);
    f.id = PoolFileId(f.name);
    if (j.index_of_id.size() <= f.id) j.index_of_id.resize(f.id + 1, 0);
    j.index_of_id[f.id] = static_cast<std::int32_t>(k + 1);
  }
}

void StopJournal() { State() = JournalState{}; }

bool JournalActive() { return State().active; }

void BeginStep() { ++State().step_depth; }

void EndStep() {
  JournalState& j = State();
  if (j.step_depth == 0) return;
  if (--j.step_depth == 0) FlushAllPages();
}

bool UndoStep() {
  JournalState& j = State();
  if (!j.active) return false;
  const std::string name = j.name;
  std::vector<std::string> files;
  for (const JournalFile& f : j.files) files.push_back(f.name);
  ResetInterval(j);
  j.step_depth = 0;
  RecoverJournal(name, files);
  return true;
}

void LeaveStep() {
  JournalState& j = State();
  if (j.step_depth > 0) --j.step_depth;
}

int StepDepth() { return State().step_depth; }

bool JournalHalted() { return State().halted; }

// ---- The engine's hooks -------------------------------------------------------

bool JournalBeforePageWrite(std::uint32_t file, std::int32_t page) {
  JournalState& j = State();
  if (!j.active) return true;
  const int k = IndexOfId(j, file);
  if (k < 0) return true;
  if (j.halted) return false;
  OpenInterval(j);
  JournalFile& f = j.files[static_cast<std::size_t>(k)];
  if (NeedsJournal(f, page)) {
    JournalChangedPages(j, static_cast<std::size_t>(k), page);
  } else {
    MakeHeaderDurable(j);
  }
  f.written = true;
  return true;
}

bool JournalSyncsFile(std::uint32_t file) {
  const JournalState& j = State();
  return j.active && IndexOfId(j, file) >= 0;
}

void JournalBeforeCreate(const std::string& name) {
  JournalState& j = State();
  if (!j.active) return;
  const int k = IndexOfName(j, name);
  if (k < 0) return;
  OpenInterval(j);
  JournalFile& f = j.files[static_cast<std::size_t>(k)];
  if (!f.replaced) {
    if (Exists(f.name)) SetAside(j, static_cast<std::size_t>(k));
    MarkReplaced(f);
  }
  MakeHeaderDurable(j);
  f.written = true;
  j.directory_changed = true;
}

bool JournalTakesDeletion(const std::string& name) {
  JournalState& j = State();
  if (!j.active) return false;
  const int k = IndexOfName(j, name);
  if (k < 0) return false;
  OpenInterval(j);
  JournalFile& f = j.files[static_cast<std::size_t>(k)];
  j.directory_changed = true;
  MakeHeaderDurable(j);
  if (f.replaced) return false;  // made in this interval: nothing saved is lost
  SetAside(j, static_cast<std::size_t>(k));
  MarkReplaced(f);
  f.written = false;
  return true;
}

void JournalSavePoint() {
  JournalState& j = State();
  if (!j.active || !j.open || j.step_depth > 0 || j.halted) return;
  // The kernel writes the files' data at once; the syncs then mostly wait
  // for what is already under way. (Only through readers already open, so
  // that the opens come where they always did.)
  for (JournalFile& f : j.files) {
    if (f.written && f.reader.IsOpen()) f.reader.StartWriteBack();
  }
  for (JournalFile& f : j.files) {
    if (f.written) SyncFile(f);
  }
  if (j.directory_changed)
    CheckIo(platform::SyncDirectory(j.directory), kWriteRoutine, j.name, IoOperation::kWrite);
  (void)j.file.Close();  // its bytes are synced; only the deletion counts
  CheckIo(platform::EraseFile(j.name), kWriteRoutine, j.name, IoOperation::kRewrite);
  CheckIo(platform::SyncDirectory(j.directory), kWriteRoutine, j.name, IoOperation::kWrite);
  // Saved: the versions set aside are no longer needed (a crash before they
  // go leaves strays that the next start removes).
  for (const JournalFile& f : j.files) {
    if (f.set_aside) (void)platform::EraseFile(f.aside);
  }
  ResetInterval(j);
}

SaveFlushScope::SaveFlushScope() {
  JournalState& j = State();
  was_ = j.in_save_flush;
  if (j.step_depth == 0) j.in_save_flush = true;
}

SaveFlushScope::~SaveFlushScope() { State().in_save_flush = was_; }

void JournalNoteFailure(const std::string& file) {
  JournalState& j = State();
  if (!j.active || j.halted) return;
  if (j.in_save_flush && j.step_depth == 0) return;
  bool ours = file == j.name;
  for (const JournalFile& f : j.files) ours = ours || file == f.name || file == f.aside;
  if (ours || j.step_depth > 0) j.halted = true;
}

}  // namespace storage
