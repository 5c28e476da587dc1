#include "storage/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_trust.h"
#include "storage/byte_order.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/write_guard.h"
#include "storage/io_report.h"
#include "storage/journal_format.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

// Failures while a journal is played back are reported under a name of their
// own.
constexpr std::string_view kRecoverRoutine = "RecoverJournal";

JournalState& State() { return Engine().pool.journal; }

// ---- Files ------------------------------------------------------------------

bool Exists(const std::string& name) {
  std::int64_t bytes = 0;
  return platform::FileLength(name, &bytes) == platform::kDosOk;
}

std::int64_t LengthOf(const std::string& name) {
  std::int64_t bytes = 0;
  return platform::FileLength(name, &bytes) == platform::kDosOk ? bytes : -1;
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
std::optional<JournalHeader> ReadHeader(platform::DosFile& in, const std::string& name) {
  std::vector<std::uint8_t> bytes(kJournalHeaderFixed);
  if (ReadJournalAt(in, name, 0, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  const std::size_t length = JournalHeaderLength(bytes);
  if (length == 0) return std::nullopt;
  bytes.resize(length);
  const std::size_t rest = length - kJournalHeaderFixed;
  if (ReadJournalAt(in, name, kJournalHeaderFixed, bytes.data() + kJournalHeaderFixed, rest) != rest) {
    return std::nullopt;
  }
  return DecodeJournalHeader(bytes);
}

// The record at `offset` after the chain `chain`, when it is whole and
// checks; its bytes go to `bytes`.
std::optional<JournalRecordHead> ReadRecord(platform::DosFile& in, const std::string& name,
                                            const JournalHeader& header, std::int64_t offset,
                                            std::uint32_t chain,
                                            std::array<std::uint8_t, kMaxRecordSize>& bytes) {
  if (ReadJournalAt(in, name, offset, bytes.data(), kRecordHeadSize) != kRecordHeadSize) return std::nullopt;
  const std::optional<JournalRecordHead> head =
      DecodeJournalRecordHead(std::span<const std::uint8_t>(bytes.data(), kRecordHeadSize),
                              header.names.size(), header.rollback_only);
  if (!head) return std::nullopt;
  const std::size_t size = JournalRecordSize(head->kind, header.names.size());
  const std::size_t rest = size - kRecordHeadSize;
  if (ReadJournalAt(in, name, offset + std::int64_t{kRecordHeadSize}, bytes.data() + kRecordHeadSize, rest) !=
      rest) {
    return std::nullopt;
  }
  if (!JournalRecordChecks(std::span<const std::uint8_t>(bytes.data(), size), chain)) return std::nullopt;
  return head;
}

struct Record {
  std::int64_t offset;
  JournalRecordHead head;
};

// Every record of the journal up to the first that does not check, with the
// lengths of the last commit among them (or of the header when there is
// none) and the number of records up to it.
struct Scan {
  std::vector<Record> records;
  std::size_t committed = 0;
  std::vector<std::int64_t> sizes;
};

Scan ScanJournal(platform::DosFile& in, const std::string& name, const JournalHeader& header) {
  Scan scan;
  scan.sizes = header.sizes;
  std::array<std::uint8_t, kMaxRecordSize> bytes;
  std::uint32_t chain = header.rollback_only ? header.salt : header.crc;
  std::int64_t offset = static_cast<std::int64_t>(header.length);
  while (std::optional<JournalRecordHead> head = ReadRecord(in, name, header, offset, chain, bytes)) {
    const std::size_t size = JournalRecordSize(head->kind, header.names.size());
    scan.records.push_back({offset, *head});
    if (head->kind == kCommitRecord) {
      scan.committed = scan.records.size();
      scan.sizes = CommitSizes(std::span<const std::uint8_t>(bytes.data(), size), header.names.size());
    }
    if (!header.rollback_only) chain = JournalRecordCrc(std::span<const std::uint8_t>(bytes.data(), size));
    offset += static_cast<std::int64_t>(size);
  }
  return scan;
}

// ---- Playing a journal back -----------------------------------------------

void RemoveStrayAsides(const std::vector<std::string>& asides) {
  for (const std::string& aside : asides) {
    if (Exists(aside)) (void)platform::EraseFile(aside);  // not checked: a stray that stays harms nothing
  }
}

void ForgetInEngine(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    // Writes a move of its pages still owes belong to the changes undone.
    if (GuardProtects(PoolFileId(name))) DiscardOwedWrites(PoolFileId(name));
    DropFilePages(name);
    CloseFile(name);
    RaiseFileGeneration(name);
  }
}

void CheckRecovery(int code, const std::string& file, IoOperation op) {
  CheckIo(code, kRecoverRoutine, file, op);
}

// The files being played back, opened as they are first written.
class Targets {
 public:
  explicit Targets(const std::vector<std::string>& files) : files_(files), open_(files.size()) {}

  // The file k for writing, or null when it does not exist.
  platform::DosFile* Get(std::size_t k) {
    platform::DosFile& target = open_[k];
    if (!target.IsOpen()) {
      if (!Exists(files_[k])) return nullptr;
      CheckRecovery(target.Assign(files_[k], platform::FileGuard::kOwn), files_[k], IoOperation::kAssign);
      CheckRecovery(target.Reset(platform::OpenMode::kReadWrite), files_[k], IoOperation::kReset);
    }
    return &target;
  }
  // Writes the page, also when the file holds it already (a page that a
  // failed sync left in the cache alone must reach the disk now); notes
  // whether it held something else.
  void WritePage(std::size_t k, std::int32_t page, const std::uint8_t* bytes) {
    platform::DosFile* target = Get(k);
    if (target == nullptr) return;
    std::array<std::uint8_t, kPageSize> now;
    std::size_t got = 0;
    CheckRecovery(target->Seek(std::int64_t{page} * kPageSize), files_[k], IoOperation::kSeek);
    CheckRecovery(target->Read(now.data(), now.size(), &got), files_[k], IoOperation::kRead);
    changed_ = changed_ || got != now.size() || !std::equal(now.begin(), now.end(), bytes);
    CheckRecovery(target->Seek(std::int64_t{page} * kPageSize), files_[k], IoOperation::kSeek);
    CheckRecovery(target->Write(bytes, kPageSize), files_[k], IoOperation::kWrite);
  }
  bool changed() const { return changed_; }
  void SyncAll() {
    for (std::size_t k = 0; k < open_.size(); ++k) {
      if (open_[k].IsOpen()) CheckRecovery(open_[k].Sync(), files_[k], IoOperation::kWrite);
    }
  }

 private:
  const std::vector<std::string>& files_;
  std::vector<platform::DosFile> open_;
  bool changed_ = false;
};

// Writes the page of the record at `at` into its file.
void PlayPage(platform::DosFile& in, const std::string& journal_name, Targets& targets,
              const Record& record) {
  std::array<std::uint8_t, kPageSize> bytes;
  CheckRecovery(in.Seek(record.offset + static_cast<std::int64_t>(kRecordHeadSize)), journal_name,
                IoOperation::kSeek);
  CheckRecovery(in.ReadExact(bytes.data(), kPageSize), journal_name, IoOperation::kRead);
  targets.WritePage(record.head.file, record.head.page, bytes.data());
}

}  // namespace

Recovery RecoverJournal(const std::string& journal_name, const std::vector<std::string>& files) {
  ForgetInEngine(files);
  std::vector<std::string> asides;
  for (std::size_t k = 0; k < files.size(); ++k) asides.push_back(AsideName(journal_name, k));
  const std::string dir = JournalDirectory(journal_name);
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
  const std::optional<JournalHeader> header = ReadHeader(in, journal_name);
  if (!header) {
    (void)in.Close();
    CheckRecovery(platform::EraseFile(journal_name), journal_name, IoOperation::kRewrite);
    CheckRecovery(platform::SyncDirectory(dir), journal_name, IoOperation::kWrite);
    RemoveStrayAsides(asides);
    return Recovery::kTornRemoved;
  }
  // A journal made when fewer files were protected names the first of them.
  const std::vector<std::string> bare = BareNames(journal_name, files);
  if (header->names.size() > bare.size() ||
      !std::equal(header->names.begin(), header->names.end(), bare.begin()))
    ReportDamage(kRecoverRoutine, journal_name, kDamagedJournal);
  const Scan scan = ScanJournal(in, journal_name, *header);
  const std::span<const Record> saves(scan.records.data(), scan.committed);
  const std::span<const Record> after(scan.records.data() + scan.committed,
                                      scan.records.size() - scan.committed);
  bool rolled_back = false;  // the files did not hold the last save

  // What the interval after the last save changed is taken back: the saved
  // versions set aside come back first (the kept pages belong to them), then
  // the first kept contents of each page.
  std::vector<bool> set_aside(files.size(), false);
  for (const Record& r : after) {
    if (r.head.kind == kAsideRecord) set_aside[r.head.file] = true;
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (set_aside[k] && Exists(asides[k])) {
      CheckRecovery(platform::ReplaceFile(asides[k], files[k]), files[k], IoOperation::kRename);
      rolled_back = true;
    }
  }
  Targets targets(files);
  std::set<std::pair<std::size_t, std::int32_t>> restored;
  for (const Record& r : after) {
    if (r.head.kind != kSavedPageRecord || !restored.insert({r.head.file, r.head.page}).second) continue;
    PlayPage(in, journal_name, targets, r);
  }
  // The journal's saves go into the files: the last commit's page of each.
  std::map<std::pair<std::size_t, std::int32_t>, const Record*> latest;
  for (const Record& r : saves) {
    if (r.head.kind == kNewPageRecord) latest[{r.head.file, r.head.page}] = &r;
  }
  for (const auto& [page, record] : latest) PlayPage(in, journal_name, targets, *record);
  // Lengths as saved: growth cut back, files made since the save deleted.
  for (std::size_t k = 0; k < header->sizes.size(); ++k) {
    const std::string& name = files[k];
    const std::int64_t saved = scan.sizes[k];
    const std::int64_t now = LengthOf(name);
    if (saved < 0) {
      if (now >= 0) {
        CheckRecovery(platform::EraseFile(name), name, IoOperation::kRewrite);
        rolled_back = true;
      }
      continue;
    }
    if (now == saved || now < 0) continue;
    rolled_back = true;
    platform::DosFile* target = targets.Get(k);
    CheckRecovery(target->Truncate(saved), name, IoOperation::kRewrite);
  }
  targets.SyncAll();
  CheckRecovery(platform::SyncDirectory(dir), files.empty() ? journal_name : files[0], IoOperation::kWrite);
  (void)in.Close();
  CheckRecovery(platform::EraseFile(journal_name), journal_name, IoOperation::kRewrite);
  CheckRecovery(platform::SyncDirectory(dir), journal_name, IoOperation::kWrite);
  RemoveStrayAsides(asides);
  ForgetInEngine(files);
  if (rolled_back || targets.changed()) return Recovery::kRolledBack;
  return latest.empty() ? Recovery::kClean : Recovery::kReplayed;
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
  GuardFiles(journal_name, files);
}

void StopJournal() { StopGuarding(); }

SaveFailure SaveAndEmptyJournal() {
  SaveFailure failure = SaveAllPages();
  const JournalState& j = State();
  if (failure || !j.active || j.step_depth > 0) return failure;
  failure = GuardEmptyJournal();
  if (failure) failure.saved = true;
  return failure;
}

SaveFailure CloseJournal() {
  SaveFailure failure = SaveAndEmptyJournal();
  if (!State().active || (failure && !failure.saved)) return failure;
  if (failure) {
    StopGuarding();  // the journal stays: the next start plays it
    return failure;
  }
  failure = DeleteJournalFile();
  if (failure) failure.saved = true;
  return failure;
}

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
  ForgetInterval();
  j.step_depth = 0;
  RecoverJournal(name, files);
  RemakeJournal();
  return true;
}

void LeaveStep() {
  JournalState& j = State();
  if (j.step_depth > 0) --j.step_depth;
}

bool JournalHalted() { return State().halted; }

}  // namespace storage
