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

// New pages that needed nothing kept first wait in memory for the next write
// of the journal, but no longer than this many bytes.
constexpr std::size_t kPendingBytes = std::size_t{1} << 20;

// A commit that passes the end of the journal's file takes this much room
// past its records (zeros, which no record checks as): the commits after it
// then write within the file, and their syncs need not make a new length
// durable too.
constexpr std::size_t kJournalRoom = std::size_t{1} << 20;

std::int64_t g_empty_bytes = kJournalEmptyBytes;

JournalState& State() { return Engine().pool.journal; }

// The file's length, -1 when it does not exist.
std::int64_t LengthOnDisk(const std::string& name) {
  std::int64_t bytes = 0;
  return platform::FileLength(name, &bytes) == platform::kDosOk ? bytes : -1;
}

std::int64_t PagesOf(std::int64_t bytes) { return bytes < 0 ? 0 : (bytes + kPageSize - 1) / kPageSize; }

SaveFailure FailureOf(int code, const platform::DosFile& file) {
  SaveFailure failure;
  failure.code = code;
  failure.system_error = file.LastErrno();
  failure.file = file.name();
  return failure;
}

SaveFailure Failure(int code, const std::string& file) {
  SaveFailure failure;
  failure.code = code;
  failure.file = file;
  return failure;
}

[[noreturn]] void Report(const SaveFailure& failure) {
  ReportIoError(kWriteRoutine, failure.file, IoOperation::kWrite, failure.code);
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

int OpenHandle(JournalFile& f) {
  if (f.handle.IsOpen()) return platform::kDosOk;
  if (int code = f.handle.Assign(f.name, platform::FileGuard::kOwn)) return code;
  return f.handle.Reset(platform::OpenMode::kReadWrite);
}

bool Committed(const JournalFile& f, std::int32_t page) {
  return static_cast<std::size_t>(page) < f.committed.size() && f.committed[static_cast<std::size_t>(page)];
}

void MarkCommitted(JournalFile& f, std::int32_t page) {
  const auto p = static_cast<std::size_t>(page);
  if (f.committed.size() <= p) f.committed.resize(p + 1, false);
  f.committed[p] = true;
}

// Whether the page's saved contents must be kept before it is overwritten:
// it held them, nothing keeps them yet, and no commit of the journal puts
// the page back on a play-back.
bool NeedsKeeping(const JournalFile& f, std::int32_t page) {
  const auto p = static_cast<std::size_t>(page);
  return !f.replaced && page < f.saved_pages && !(p < f.kept.size() && f.kept[p]) && !Committed(f, page);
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

// A new interval after a save: what each file held at it.
void NewInterval(JournalState& j) {
  j.changed = false;
  j.redo = true;
  j.directory_changed = false;
  for (JournalFile& f : j.files) {
    f.saved_pages = PagesOf(f.saved_size);
    // Only the pages kept are cleared: a save of a few pages costs no pass
    // over a large file's.
    for (const std::int32_t page : f.kept_pages) f.kept[static_cast<std::size_t>(page)] = false;
    f.kept_pages.clear();
    f.replaced = f.saved_size < 0;
    f.set_aside = false;
  }
}

// A header for the files as they are on the disk now, which from now on is
// the last save: nothing of the journal's is needed any more.
std::vector<std::uint8_t> NewHeader(JournalState& j) {
  JournalHeader header;
  header.salt = std::random_device{}();
  for (JournalFile& f : j.files) {
    f.saved_size = LengthOnDisk(f.name);
    f.committed.clear();
    f.in_place = false;
    f.written_end = 0;
    header.names.push_back(f.bare);
    header.sizes.push_back(f.saved_size);
  }
  std::vector<std::uint8_t> bytes = EncodeJournalHeader(header, &j.chain);
  j.durable_end = static_cast<std::int64_t>(bytes.size());
  j.header_end = j.durable_end;
  j.pending_chain = j.chain;
  j.pending.clear();
  j.pending_pages.clear();
  j.commits = 0;
  return bytes;
}

// Writes what waits (a header written anew, the pending records) and then
// `extra` (whose records chain on from the pending ones, up to
// `extra_chain`) after the journal's durable part, and syncs it; with
// `room`, room is taken past them when they pass the file's end. A failure
// leaves the durable part, and what waits, as they were: the next write
// writes it all anew.
SaveFailure WriteJournal(JournalState& j, std::span<const std::uint8_t> extra, std::uint32_t extra_chain,
                         bool room = false) {
  int code = platform::kDosOk;
  if (!j.header.empty()) {
    code = j.file.Seek(0);
    if (code == 0) code = j.file.Write(j.header.data(), j.header.size());
  }
  if (code == 0) code = j.file.Seek(j.durable_end);
  if (code == 0 && !j.pending.empty()) code = j.file.Write(j.pending.data(), j.pending.size());
  if (code == 0 && !extra.empty()) code = j.file.Write(extra.data(), extra.size());
  const std::int64_t end = j.durable_end + static_cast<std::int64_t>(j.pending.size() + extra.size());
  if (code == 0 && room && end > j.file_end) {
    // Not checked: without the room (a full disk) the journal only grows
    // as it goes.
    const std::vector<std::uint8_t> zeros(kJournalRoom, 0);
    if (j.file.Write(zeros.data(), zeros.size()) == 0)
      j.file_end = end + static_cast<std::int64_t>(kJournalRoom);
  }
  j.file_end = std::max(j.file_end, end);
  if (code == 0) code = j.file.Sync();
  if (code != 0) return FailureOf(code, j.file);
  if (!j.header.empty()) j.durable_header = std::move(j.header);
  j.header.clear();
  j.durable_end += static_cast<std::int64_t>(j.pending.size() + extra.size());
  j.chain = extra.empty() ? j.pending_chain : extra_chain;
  j.pending_chain = j.chain;
  j.pending.clear();
  return {};
}

// The journal made anew, empty, durable in its directory. REQUIRES: nothing
// changed on the disk since the last save (the header takes the files as
// they are). One that cannot be made is not left half made.
SaveFailure MakeJournal(JournalState& j) {
  j.made = false;
  (void)j.file.Close();
  j.header = NewHeader(j);
  int code = j.file.Assign(j.name, platform::FileGuard::kOwn);
  if (code == 0) code = j.file.Rewrite();
  if (code != 0) return FailureOf(code, j.file);
  j.file_end = 0;
  SaveFailure failure = WriteJournal(j, {}, 0);
  if (!failure) {
    if (int dir = platform::SyncDirectory(j.directory)) failure = Failure(dir, j.name);
  }
  if (failure) {
    (void)j.file.Close();
    (void)platform::EraseFile(j.name);  // not checked: a torn journal is deleted unplayed
    return failure;
  }
  j.made = true;
  NewInterval(j);
  return {};
}

void EnsureMade(JournalState& j) {
  if (j.made) return;
  if (SaveFailure failure = MakeJournal(j)) Report(failure);
}

SaveFailure Behind(const JournalState& j) {
  SaveFailure failure = Failure(j.behind_code, j.behind_file);
  failure.saved = true;
  return failure;
}

void FallBehind(JournalState& j, const SaveFailure& failure) {
  if (j.behind) return;
  j.behind = true;
  j.behind_code = failure.code != 0 ? failure.code : platform::kDosDeviceWriteFault;
  j.behind_file = failure.file;
}

// Empties the journal: the files written in place since it was made or last
// emptied are synced (with the directory, when files were made or set
// aside), then its header is written anew and synced. A failure of a sync of
// the files leaves the journal as it was for the rest of the run (a sync
// tried again could pass without the pages having reached the disk); one of
// the header leaves it to be written again with the next write of the
// journal.
SaveFailure EmptyJournal(JournalState& j) {
  if (j.behind) return Behind(j);
  const bool in_place =
      std::any_of(j.files.begin(), j.files.end(), [](const JournalFile& f) { return f.in_place; });
  if (!in_place && j.pending.empty() && j.header.empty() && j.durable_end == j.header_end)
    return {};  // empty
  for (JournalFile& f : j.files) {
    if (f.in_place && f.handle.IsOpen()) f.handle.StartWriteBack();
  }
  for (JournalFile& f : j.files) {
    if (!f.in_place || LengthOnDisk(f.name) < 0) continue;  // deleted again since
    int code = OpenHandle(f);
    if (code == 0) code = f.handle.Sync();
    if (code != 0) {
      SaveFailure failure = FailureOf(code, f.handle);
      FallBehind(j, failure);
      return failure;
    }
  }
  if (j.directory_changed) {
    if (int code = platform::SyncDirectory(j.directory)) {
      SaveFailure failure = Failure(code, j.name);
      FallBehind(j, failure);
      return failure;
    }
  }
  j.header = NewHeader(j);
  SaveFailure failure = WriteJournal(j, {}, 0);
  if (failure && !j.durable_header.empty()) {
    // The new header may stand in the cache though not on the disk: the old
    // one goes back, so that what this journal holds still counts (the save
    // that empties it has failed). Not checked: a second failure leaves it
    // to the next start, which finds the one save or the other.
    if (j.file.Seek(0) == 0 && j.file.Write(j.durable_header.data(), j.durable_header.size()) == 0) {
      (void)j.file.Sync();
    }
  }
  return failure;
}

SaveFailure HaltFailure(const JournalState& j) {
  SaveFailure failure = Failure(j.halt_code != 0 ? j.halt_code : platform::kDosDeviceWriteFault, j.halt_file);
  failure.reported = true;
  return failure;
}

void ReadSavedPage(JournalFile& f, std::int32_t page, std::array<std::uint8_t, kPageSize>& out) {
  CheckIo(OpenHandle(f), kReadRoutine, f.name, IoOperation::kReset);
  out.fill(0);  // a short last page reads as zeros beyond the end
  std::size_t got = 0;
  CheckIo(f.handle.Seek(std::int64_t{page} * kPageSize), kReadRoutine, f.name, IoOperation::kSeek);
  CheckIo(f.handle.Read(out.data(), out.size(), &got), kReadRoutine, f.name, IoOperation::kRead);
}

// Keeps the saved contents of file `first`'s pages that need it and, in the
// same batch, of every other changed page in the pool that will: with what
// waits, durable in the journal before any of them is overwritten.
void KeepSavedPages(JournalState& j, std::size_t first, std::span<const PageToWrite> writes) {
  std::vector<std::pair<std::size_t, std::int32_t>> pages;
  for (const PageToWrite& w : writes) {
    if (NeedsKeeping(j.files[first], w.page)) pages.emplace_back(first, w.page);
  }
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    const JournalFile& f = j.files[k];
    if (f.replaced) continue;
    ForEachChangedPage(f.id, [&](std::int32_t p) {
      if (NeedsKeeping(f, p)) pages.emplace_back(k, p);
    });
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::vector<std::uint8_t> batch;
  std::uint32_t chain = j.pending_chain;
  std::array<std::uint8_t, kPageSize> saved;
  for (const auto& [k, p] : pages) {
    ReadSavedPage(j.files[k], p, saved);
    chain = AppendJournalRecord(batch, chain, {kSavedPageRecord, k, p}, saved);
  }
  if (SaveFailure failure = WriteJournal(j, batch, chain)) Report(failure);
  for (const auto& [k, p] : pages) {
    JournalFile& f = j.files[k];
    if (f.kept.size() <= static_cast<std::size_t>(p)) f.kept.resize(static_cast<std::size_t>(p) + 1, false);
    f.kept[static_cast<std::size_t>(p)] = true;
    f.kept_pages.push_back(p);
  }
}

void AddNewPage(JournalState& j, std::size_t k, std::int32_t page, const std::uint8_t* bytes) {
  j.pending_chain = AppendJournalRecord(j.pending, j.pending_chain, {kNewPageRecord, k, page},
                                        std::span<const std::uint8_t>(bytes, kPageSize));
  j.pending_pages.emplace_back(k, page);
}

// The saved version of file k goes aside, its record durable first.
void SetAside(JournalState& j, std::size_t k) {
  JournalFile& f = j.files[k];
  (void)f.handle.Close();  // it would follow the file aside
  std::vector<std::uint8_t> batch;
  const std::uint32_t chain = AppendJournalRecord(batch, j.pending_chain, {kAsideRecord, k, 0}, {});
  if (SaveFailure failure = WriteJournal(j, batch, chain)) Report(failure);
  CheckIo(platform::ReplaceFile(f.name, f.aside), kWriteRoutine, f.name, IoOperation::kRename);
  f.set_aside = true;
  j.directory_changed = true;
}

// From now on the file is one of this interval: nothing of it is kept, and
// a play-back puts the saved version back instead.
void MarkReplaced(JournalFile& f) {
  f.replaced = true;
  f.saved_pages = 0;
  for (const std::int32_t page : f.kept_pages) f.kept[static_cast<std::size_t>(page)] = false;
  f.kept_pages.clear();
}

// A change on the disk of file k is about to be made in this interval.
JournalFile& Changing(JournalState& j, std::size_t k) {
  EnsureMade(j);
  j.changed = true;
  if (j.step_depth > 0) j.redo = false;  // a step writes much, and is saved by syncing it
  JournalFile& f = j.files[k];
  f.in_place = true;
  return f;
}

struct ChangedPage {
  std::size_t file;
  std::int32_t page;
  const std::uint8_t* bytes;
};

// Every changed page of the protected files, in file and page order.
std::vector<ChangedPage> ChangedPages(const JournalState& j) {
  std::vector<ChangedPage> pages;
  const PagePoolState& pool = Engine().pool;
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    const std::uint32_t id = j.files[k].id;
    if (HeldFile* held = HeldOf(id)) {
      for (std::size_t p = 0; p < held->size(); ++p) {
        if (held->Changed(p)) pages.push_back({k, static_cast<std::int32_t>(p), held->at(p).bytes->bytes});
      }
    }
    if (id >= pool.files.size()) continue;
    for (PoolSlot* slot = pool.files[id].changed; slot; slot = slot->changed_next) {
      pages.push_back({k, slot->page, slot->buffer->bytes});
    }
  }
  std::stable_sort(pages.begin(), pages.end(), [](const ChangedPage& a, const ChangedPage& b) {
    return a.file != b.file ? a.file < b.file : a.page < b.page;
  });
  return pages;
}

// The interval's changes as one commit: the changed pages, then the commit
// record with every file's length once they are written, synced. Nothing
// changes when it fails.
SaveFailure Commit(JournalState& j) {
  const std::vector<ChangedPage> pages = ChangedPages(j);
  if (pages.empty() && !j.changed) return {};  // nothing to save
  if (!j.made) {
    // Not made when the protection began (a full disk, say): nothing has
    // changed on the disk since.
    if (SaveFailure failure = MakeJournal(j)) return failure;
  }
  // Each file's length once its pages are in place: the interval made no
  // file anew and cut none, so it only grew by its writes.
  std::vector<std::int64_t> sizes(j.files.size());
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    const JournalFile& f = j.files[k];
    sizes[k] = f.written_end > 0 ? std::max(f.saved_size, f.written_end) : f.saved_size;  // -1: still none
  }
  std::vector<std::uint8_t> batch;
  batch.reserve(pages.size() * kPageRecordSize + kMaxRecordSize);
  std::uint32_t chain = j.pending_chain;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ChangedPage& p = pages[i];
    if (i > 0 && pages[i - 1].file == p.file && pages[i - 1].page == p.page) continue;
    chain = AppendJournalRecord(batch, chain, {kNewPageRecord, p.file, p.page},
                                std::span<const std::uint8_t>(p.bytes, kPageSize));
    sizes[p.file] = std::max(sizes[p.file], (std::int64_t{p.page} + 1) * kPageSize);
  }
  chain = AppendCommitRecord(batch, chain, j.commits + 1, sizes);
  if (SaveFailure failure = WriteJournal(j, batch, chain, true)) {
    // What the failed write left past the durable part may stand in the
    // cache: cut off, the commit does not count should the program end now.
    // Not checked: the next save writes there anew either way.
    if (j.file.Truncate(j.durable_end) == 0) {
      j.file_end = j.durable_end;
      (void)j.file.Sync();
    }
    return failure;
  }
  ++j.commits;
  for (std::size_t k = 0; k < j.files.size(); ++k) j.files[k].saved_size = sizes[k];
  for (const auto& [k, page] : j.pending_pages) MarkCommitted(j.files[k], page);
  j.pending_pages.clear();
  for (const ChangedPage& p : pages) MarkCommitted(j.files[p.file], p.page);
  NewInterval(j);
  return {};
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
  // Made now, so that each save is one sync; when it cannot be (a full
  // disk), the card file can still be read, and the first change makes it.
  (void)MakeJournal(j);
}

void StopGuarding() { State() = JournalState{}; }

void ForgetInterval() {
  JournalState& j = State();
  for (JournalFile& f : j.files) (void)f.handle.Close();
  (void)j.file.Close();
  j.made = false;
  j.header.clear();
  j.pending.clear();
  j.pending_pages.clear();
  j.writing_commit = false;
}

void RemakeJournal() {
  JournalState& j = State();
  if (!j.active) return;
  EnsureMade(j);
  j.behind = false;  // the play-back wrote every page of the journal's saves anew, and synced them
}

SaveFailure DeleteJournalFile() {
  JournalState& j = State();
  for (JournalFile& f : j.files) (void)f.handle.Close();
  (void)j.file.Close();
  // Not synced: the files hold what it held, and the next journal made here
  // syncs the directory before any file changes.
  const int code = j.made ? platform::EraseFile(j.name) : platform::kDosOk;
  const std::string name = j.name;
  StopGuarding();
  return code == 0 ? SaveFailure{} : Failure(code, name);
}

bool GuardHalted() { return State().halted; }

bool GuardBehind() { return State().behind; }

bool GuardWritingCommit() { return State().writing_commit; }

bool GuardPageWrites(std::uint32_t file, std::span<const PageToWrite> pages) {
  JournalState& j = State();
  if (!j.active) return true;
  const int k = IndexOfId(j, file);
  if (k < 0) return true;
  if (j.halted) return false;
  if (j.writing_commit) return true;  // a commit holds them
  JournalFile& f = Changing(j, static_cast<std::size_t>(k));
  bool keep = false;
  for (const PageToWrite& p : pages) {
    keep = keep || NeedsKeeping(f, p.page);
    if (!j.redo) continue;
    if (p.bytes == nullptr) {
      j.redo = false;
    } else {
      AddNewPage(j, static_cast<std::size_t>(k), p.page, p.bytes);
    }
  }
  if (keep) {
    KeepSavedPages(j, static_cast<std::size_t>(k), pages);
  } else if (j.pending.size() >= kPendingBytes) {
    if (SaveFailure failure = WriteJournal(j, {}, 0)) Report(failure);
  }
  return true;
}

bool GuardPageWrite(std::uint32_t file, std::int32_t page, const std::uint8_t* bytes) {
  const PageToWrite one{page, bytes};
  return GuardPageWrites(file, std::span<const PageToWrite>(&one, 1));
}

bool GuardCleared(std::uint32_t file, std::int32_t page) {
  const JournalState& j = State();
  const int k = IndexOfId(j, file);
  if (!j.active || k < 0 || j.writing_commit) return true;
  return !j.halted && j.made && !NeedsKeeping(j.files[static_cast<std::size_t>(k)], page);
}

bool GuardProtects(std::uint32_t file) {
  const JournalState& j = State();
  return j.active && IndexOfId(j, file) >= 0;
}

int GuardWriteInPlace(std::uint32_t file, std::int32_t first, const std::uint8_t* bytes, std::size_t count) {
  JournalState& j = State();
  JournalFile& f = j.files[static_cast<std::size_t>(IndexOfId(j, file))];
  f.in_place = true;  // synced when the journal is next emptied
  int code = OpenHandle(f);
  if (code == 0) code = f.handle.Seek(std::int64_t{first} * kPageSize);
  if (code == 0) code = f.handle.Write(bytes, count * kPageSize);
  if (code == 0) {
    f.written_end =
        std::max(f.written_end, (std::int64_t{first} + static_cast<std::int64_t>(count)) * kPageSize);
  }
  if (code != 0 && j.writing_commit) FallBehind(j, FailureOf(code, f.handle));
  return code;
}

void GuardStartWriteBack(std::uint32_t file) {
  JournalState& j = State();
  const int k = IndexOfId(j, file);
  if (j.active && k >= 0) j.files[static_cast<std::size_t>(k)].handle.StartWriteBack();
}

void JournalBeforeCreate(const std::string& name) {
  JournalState& j = State();
  if (!j.active) return;
  const int k = IndexOfName(j, name);
  if (k < 0) return;
  JournalFile& f = Changing(j, static_cast<std::size_t>(k));
  j.redo = false;  // a file made anew is saved by syncing it
  (void)f.handle.Close();
  if (!f.replaced) {
    if (LengthOnDisk(f.name) >= 0) SetAside(j, static_cast<std::size_t>(k));
    MarkReplaced(f);
  }
  j.directory_changed = true;
}

bool JournalTakesDeletion(const std::string& name) {
  JournalState& j = State();
  if (!j.active) return false;
  const int k = IndexOfName(j, name);
  if (k < 0) return false;
  JournalFile& f = Changing(j, static_cast<std::size_t>(k));
  j.redo = false;
  j.directory_changed = true;
  (void)f.handle.Close();
  if (f.replaced) return false;  // made in this interval: nothing saved is lost
  SetAside(j, static_cast<std::size_t>(k));
  MarkReplaced(f);
  return true;
}

SaveFlush::~SaveFlush() {
  if (EngineExists()) State().writing_commit = false;
}

SaveFailure SaveFlush::Begin() {
  JournalState& j = State();
  if (!j.active || j.step_depth > 0) return {};
  if (j.halted) return HaltFailure(j);
  if (!j.redo) return {};  // the flush writes in place; End saves
  if (SaveFailure failure = Commit(j)) return failure;
  j.writing_commit = true;
  return {};
}

SaveFailure SaveFlush::End() {
  JournalState& j = State();
  if (!j.active || j.step_depth > 0) return {};
  if (j.writing_commit) {
    j.writing_commit = false;
    // Emptied once it has grown: a failure leaves it, and the save stands.
    if (!j.behind && j.durable_end >= g_empty_bytes) (void)EmptyJournal(j);
    return {};
  }
  if (j.halted) return HaltFailure(j);
  if (!j.changed) return {};
  // Every page is in place now: synced, they are the save once the journal
  // is emptied.
  if (SaveFailure failure = EmptyJournal(j)) Report(failure);
  // The versions set aside are no longer needed (a crash before they go
  // leaves strays that the next start removes).
  for (const JournalFile& f : j.files) {
    if (f.set_aside) (void)platform::EraseFile(f.aside);
  }
  NewInterval(j);
  return {};
}

SaveFailure GuardEmptyJournal() {
  JournalState& j = State();
  if (!j.active || !j.made) return {};
  return EmptyJournal(j);
}

void GuardNoteFailure(const std::string& file, int code) {
  if (!EngineExists()) return;
  JournalState& j = State();
  if (!j.active || j.halted) return;
  bool ours = file == j.name;
  for (const JournalFile& f : j.files) ours = ours || file == f.name || file == f.aside;
  if (ours || j.step_depth > 0) {
    j.halted = true;
    j.halt_code = code;
    j.halt_file = file;
  }
}

void SetJournalEmptyBytes(std::int64_t bytes) { g_empty_bytes = bytes > 0 ? bytes : kJournalEmptyBytes; }

}  // namespace storage
