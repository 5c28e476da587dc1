#include "storage/internal/write_guard.h"

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <span>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/journal_hooks.h"
#include "storage/internal/pool_held.h"
#include "storage/io_report.h"
#include "storage/journal_format.h"

namespace storage {
namespace {

// Failures while a change is protected are reported as part of writing the
// page.
constexpr std::string_view kWriteRoutine = "WriteToDisk";
constexpr std::string_view kReadRoutine = "ReadFromDisk";

JournalState& State() { return Engine().pool.journal; }

// The file's length, -1 when it does not exist.
std::int64_t LengthOnDisk(const std::string& name) {
  std::int64_t bytes = 0;
  return platform::FileLength(name, &bytes) == platform::kDosOk ? bytes : -1;
}

// Calls `visit` with the page number of every changed page of the file, in
// the pool's slots and in a hold, in no particular order.
void ForEachChangedPage(std::uint32_t file, const std::function<void(std::int32_t page)>& visit) {
  if (HeldFile* held = HeldOf(file)) {
    for (std::size_t p = 0; p < held->size(); ++p) {
      if (held->Changed(p)) visit(static_cast<std::int32_t>(p));
    }
  }
  const PagePoolState& pool = Engine().pool;
  if (file >= pool.files.size()) return;
  for (PoolSlot* slot = pool.files[file].changed; slot; slot = slot->changed_next) visit(slot->page);
}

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
    f.saved_size = LengthOnDisk(f.name);
    f.saved_pages = f.saved_size < 0 ? 0 : (f.saved_size + kPageSize - 1) / kPageSize;
    f.journaled.assign(static_cast<std::size_t>(f.saved_pages), false);
    f.replaced = f.saved_size < 0;
    f.set_aside = false;
    f.written = false;
  }
  j.salt = std::random_device{}();
  CheckIo(j.file.Assign(j.name, platform::FileGuard::kOwn), kWriteRoutine, j.name, IoOperation::kAssign);
  CheckIo(j.file.Rewrite(), kWriteRoutine, j.name, IoOperation::kRewrite);
  JournalHeader header{j.salt, 0, {}, {}};
  for (const JournalFile& f : j.files) {
    header.names.push_back(f.bare);
    header.sizes.push_back(f.saved_size);
  }
  j.pending_header = EncodeJournalHeader(header);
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
    AppendJournalRecord(j.batch, j.salt, {kSavedPageRecord, k, p}, saved);
  }
  WriteBatch(j);
  for (const auto& [k, p] : pages) j.files[k].journaled[static_cast<std::size_t>(p)] = true;
}

// The saved version of file k goes aside, its record durable first.
void SetAside(JournalState& j, std::size_t k) {
  JournalFile& f = j.files[k];
  (void)f.reader.Close();  // it would follow the file aside
  j.batch.clear();
  AppendJournalRecord(j.batch, j.salt, {kAsideRecord, k, 0}, {});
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
    if (LengthOnDisk(f.name) < 0) return;  // deleted again in this interval
    CheckIo(f.reader.Assign(f.name, platform::FileGuard::kOwn), kWriteRoutine, f.name, IoOperation::kAssign);
    CheckIo(f.reader.Reset(platform::OpenMode::kRead), kWriteRoutine, f.name, IoOperation::kReset);
  }
  CheckIo(f.reader.Sync(), kWriteRoutine, f.name, IoOperation::kWrite);
}

}  // namespace

void GuardFiles(const std::string& journal_name, const std::vector<std::string>& files) {
  JournalState& j = State();
  j.active = true;
  j.name = journal_name;
  j.directory = JournalDirectory(journal_name);
  const std::vector<std::string> bare = BareNames(journal_name, files);
  for (std::size_t k = 0; k < files.size() && k < kJournalMaxFiles; ++k) {
    JournalFile& f = j.files.emplace_back();
    f.name = files[k];
    f.bare = bare[k].substr(0, kJournalMaxName);
    f.aside = AsideName(journal_name, k);
    f.id = Engine().names.Intern(f.name);
    if (j.index_of_id.size() <= f.id) j.index_of_id.resize(f.id + 1, 0);
    j.index_of_id[f.id] = static_cast<std::int32_t>(k + 1);
  }
}

void StopGuarding() { State() = JournalState{}; }

void ForgetInterval() { ResetInterval(State()); }

bool GuardHalted() { return State().halted; }

bool GuardPageWrite(std::uint32_t file, std::int32_t page) {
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

bool GuardCleared(std::uint32_t file, std::int32_t page) {
  const JournalState& j = State();
  const int k = IndexOfId(j, file);
  if (!j.active || k < 0) return true;
  return !j.halted && j.open && !NeedsJournal(j.files[static_cast<std::size_t>(k)], page);
}

bool GuardProtects(std::uint32_t file) {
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
    if (LengthOnDisk(f.name) >= 0) SetAside(j, static_cast<std::size_t>(k));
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

void GuardSavePoint() {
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

void GuardNoteFailure(const std::string& file) {
  if (!EngineExists()) return;
  JournalState& j = State();
  if (!j.active || j.halted) return;
  if (j.in_save_flush && j.step_depth == 0) return;
  bool ours = file == j.name;
  for (const JournalFile& f : j.files) ours = ours || file == f.name || file == f.aside;
  if (ours || j.step_depth > 0) j.halted = true;
}

}  // namespace storage
