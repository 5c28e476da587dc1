#include "storage/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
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

// The record at `offset`, when it is whole and checks; its bytes go to
// `bytes`.
std::optional<JournalRecordHead> ReadRecord(platform::DosFile& in, const std::string& name,
                                            const JournalHeader& header, std::int64_t offset,
                                            std::array<std::uint8_t, kSavedPageRecordSize>& bytes) {
  if (ReadJournalAt(in, name, offset, bytes.data(), kRecordHeadSize) != kRecordHeadSize) return std::nullopt;
  const std::optional<JournalRecordHead> head = DecodeJournalRecordHead(
      std::span<const std::uint8_t>(bytes.data(), kRecordHeadSize), header.names.size());
  if (!head) return std::nullopt;
  const std::size_t size = JournalRecordSize(head->kind);
  const std::size_t rest = size - kRecordHeadSize;
  if (ReadJournalAt(in, name, offset + std::int64_t{kRecordHeadSize}, bytes.data() + kRecordHeadSize, rest) !=
      rest) {
    return std::nullopt;
  }
  if (!JournalRecordChecks(std::span<const std::uint8_t>(bytes.data(), size), header.salt))
    return std::nullopt;
  return head;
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

  // The records up to the first that does not check.
  std::array<std::uint8_t, kSavedPageRecordSize> bytes;
  std::vector<std::pair<std::int64_t, JournalRecordHead>> pages;
  std::vector<bool> set_aside(files.size(), false);
  std::int64_t offset = static_cast<std::int64_t>(header->length);
  while (std::optional<JournalRecordHead> head = ReadRecord(in, journal_name, *header, offset, bytes)) {
    if (head->kind == kAsideRecord) {
      set_aside[head->file] = true;
      offset += static_cast<std::int64_t>(kAsideRecordSize);
    } else {
      pages.emplace_back(offset, *head);
      offset += static_cast<std::int64_t>(kSavedPageRecordSize);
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
    CheckRecovery(in.Seek(at + static_cast<std::int64_t>(kRecordHeadSize)), journal_name, IoOperation::kSeek);
    CheckRecovery(in.ReadExact(bytes.data(), kPageSize), journal_name, IoOperation::kRead);
    CheckRecovery(target.Seek(std::int64_t{head.page} * kPageSize), name, IoOperation::kSeek);
    CheckRecovery(target.Write(bytes.data(), kPageSize), name, IoOperation::kWrite);
  }
  // Lengths as saved: growth cut back, files made since the save deleted.
  for (std::size_t k = 0; k < header->sizes.size(); ++k) {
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
  GuardFiles(journal_name, files);
}

void StopJournal() { StopGuarding(); }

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
  return true;
}

void LeaveStep() {
  JournalState& j = State();
  if (j.step_depth > 0) --j.step_depth;
}

bool JournalHalted() { return State().halted; }

}  // namespace storage
