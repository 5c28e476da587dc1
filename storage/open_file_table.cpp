#include "storage/open_file_table.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/journal_hooks.h"
#include "storage/internal/pool_access.h"
#include "storage/io_report.h"

namespace storage {
namespace {

constexpr std::string_view kOpenUntyped = kOpenUntypedFileRoutine;
constexpr std::string_view kRewriteUntyped = kRewriteUntypedFileRoutine;
constexpr std::string_view kClose = kCloseFileRoutine;
constexpr std::string_view kRewriteText = kRewriteTextFileRoutine;
constexpr std::string_view kOpenText = kOpenTextFileRoutine;

std::list<OpenFileEntry>& Entries() { return Engine().files.entries; }

std::list<OpenFileEntry>::iterator Find(const std::string& name) {
  std::list<OpenFileEntry>& entries = Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->name == name) return it;
  }
  return entries.end();
}

// Closes an entry. A text file closed only to make room keeps its handle
// usable (it opens again on its next use); any other close is for good.
void CloseEntry(std::list<OpenFileEntry>::iterator it, bool for_good) {
  std::string name = it->name;
  int error = 0;
  if (it->page_file) {
    error = it->file.Close();
  } else {
    std::shared_ptr<TextFileState> state = it->text;
    error = FlushTextOutput(*state);
    int close_error = state->file.Close();
    if (error == 0) error = close_error;
    state->open = false;
    if (for_good) {
      state->closed_for_good = true;
    } else {
      Engine().files.parked.push_back(state);
    }
  }
  // Out of the table before any report, so exit handlers that close files
  // do not meet it again.
  Entries().erase(it);
  CheckIo(error, kClose, name, IoOperation::kClose);
}

void CloseLeastRecentlyUsed() {
  std::list<OpenFileEntry>& entries = Entries();
  if (entries.empty()) return;
  auto oldest = entries.begin();
  for (auto it = std::next(entries.begin()); it != entries.end(); ++it) {
    if (it->stamp < oldest->stamp) oldest = it;
  }
  CloseEntry(oldest, false);
}

// A parked text handle of that name (closed to make room) is closed for good.
void ForgetParked(const std::string& name) {
  auto& parked = Engine().files.parked;
  for (auto it = parked.begin(); it != parked.end();) {
    std::shared_ptr<TextFileState> state = it->lock();
    if (!state || state->open || state->name == name) {
      if (state && !state->open) state->closed_for_good = true;
      it = parked.erase(it);
    } else {
      ++it;
    }
  }
}

// Room for one more entry: when the table is full, the least recently used
// file goes. (Memory for an entry is always had here, so the table keeps no
// reserve entry for a full heap.)
void MakeRoom() {
  if (static_cast<int>(Entries().size()) >= Engine().files.limit) CloseLeastRecentlyUsed();
}

OpenFileEntry& Link(OpenFileEntry entry) {
  entry.stamp = NextStamp();
  Entries().push_front(std::move(entry));
  return Entries().front();
}

bool ReadOnly(const std::string& name) {
  const std::vector<std::string>& names = Engine().files.read_only;
  return std::find(names.begin(), names.end(), name) != names.end();
}

UntypedHandle HandleOf(OpenFileEntry& entry) { return UntypedHandle{entry.file, entry.record_size}; }

void OpenText(TextFileState& state, std::string_view routine) {
  MakeRoom();
  CheckIo(state.file.Assign(state.name), routine, state.name, IoOperation::kAssign);
  if (state.writing) {
    CheckIo(state.file.Rewrite(), routine, state.name, IoOperation::kRewrite);
  } else {
    CheckIo(state.file.Reset(platform::OpenMode::kRead), routine, state.name, IoOperation::kReset);
  }
}

// Opens a text file into a new state shared by the table and the handle.
void EnterTextFile(const std::string& name, bool writing, TextFile& handle) {
  auto state = std::make_shared<TextFileState>();
  state->name = name;
  state->writing = writing;
  OpenText(*state, writing ? kRewriteText : kOpenText);
  OpenFileEntry entry;
  entry.name = name;
  entry.page_file = false;
  entry.text = state;
  state->open = true;
  Link(std::move(entry));
  handle.state() = std::move(state);
}

}  // namespace

UntypedHandle OpenUntypedFile(const std::string& name, std::uint16_t record_size) {
  auto it = Find(name);
  if (it != Entries().end() && !it->page_file) {
    // A text file of that name cannot serve as a page file: close it first.
    CloseFile(name);
    it = Entries().end();
  }
  if (it != Entries().end()) {
    it->stamp = NextStamp();
    return HandleOf(*it);
  }
  MakeRoom();
  OpenFileEntry entry;
  entry.name = name;
  entry.record_size = record_size;
  const platform::OpenMode mode = ReadOnly(name) ? platform::OpenMode::kRead : platform::OpenMode::kReadWrite;
  CheckIo(entry.file.Assign(name, platform::FileGuard::kOwn), kOpenUntyped, name, IoOperation::kAssign);
  CheckIo(entry.file.Reset(mode), kOpenUntyped, name, IoOperation::kReset);
  return HandleOf(Link(std::move(entry)));
}

UntypedHandle RewriteUntypedFile(const std::string& name, std::uint16_t record_size) {
  if (ReadOnly(name)) ReportIoError(kRewriteUntyped, name, IoOperation::kRewrite, platform::kDosAccessDenied);
  PayOwedWrites(PoolFileId(name));  // what the file held goes as a whole
  RaiseFileGeneration(name);        // the file starts empty
  CloseFile(name);
  JournalBeforeCreate(name);  // the journal: a saved version goes aside first
  MakeRoom();
  OpenFileEntry entry;
  entry.name = name;
  entry.record_size = record_size;
  CheckIo(entry.file.Assign(name, platform::FileGuard::kOwn), kRewriteUntyped, name, IoOperation::kAssign);
  CheckIo(entry.file.Rewrite(), kRewriteUntyped, name, IoOperation::kRewrite);
  return HandleOf(Link(std::move(entry)));
}

void CloseFile(const std::string& name) {
  auto it = Find(name);
  if (it == Entries().end()) {
    ForgetParked(name);
    return;
  }
  CloseEntry(it, true);
}

void CloseFileUnchecked(const std::string& name) noexcept {
  auto it = Find(name);
  if (it == Entries().end()) {
    ForgetParked(name);
    return;
  }
  if (it->page_file) {
    it->file.Close();
  } else {
    TextFileState& state = *it->text;
    state.buffer.clear();
    state.file.Close();
    state.open = false;
    state.closed_for_good = true;
  }
  Entries().erase(it);
}

void RewriteTextFile(const std::string& name, TextFile& handle) {
  RaiseFileGeneration(name);
  CloseFile(name);
  EnterTextFile(name, true, handle);
}

void OpenTextFile(const std::string& name, TextFile& handle) {
  auto it = Find(name);
  if (it != Entries().end()) {
    it->stamp = NextStamp();
    return;
  }
  EnterTextFile(name, false, handle);
}

void ReopenTextFile(const std::shared_ptr<TextFileState>& shared) {
  TextFileState& state = *shared;
  std::string_view routine = state.writing ? kRewriteText : kOpenText;
  // The table may hold the name again meanwhile (as another file); that one
  // goes first, as it would for a new open.
  if (auto it = Find(state.name); it != Entries().end()) CloseEntry(it, true);
  MakeRoom();
  CheckIo(state.file.Assign(state.name), routine, state.name, IoOperation::kAssign);
  if (state.writing) {
    CheckIo(state.file.Append(), routine, state.name, IoOperation::kAppend);
  } else {
    CheckIo(state.file.Reset(platform::OpenMode::kRead), routine, state.name, IoOperation::kReset);
  }
  OpenFileEntry entry;
  entry.name = state.name;
  entry.page_file = false;
  entry.text = shared;
  state.open = true;
  Link(std::move(entry));
}

void CloseAllFiles() {
  while (!Entries().empty()) {
    std::string name = Entries().front().name;
    CloseFile(name);
  }
}

void SetMaxOpenFiles(std::uint8_t count) {
  if (count == 0) return;
  while (static_cast<int>(Entries().size()) > count) CloseLeastRecentlyUsed();
  Engine().files.limit = count;
}

void SetReadOnlyFiles(std::vector<std::string> names) { Engine().files.read_only = std::move(names); }

int OpenFileCount() { return static_cast<int>(Entries().size()); }

bool IsFileOpen(const std::string& name) { return Find(name) != Entries().end(); }

}  // namespace storage
