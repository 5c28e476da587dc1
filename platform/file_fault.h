// Fault injection for the file operations, for tests.
//
// A test names a kind of operation, a file name, a count n and a DOS error
// number: the n-th operation of that kind on that name (counted from the
// moment the fault is armed, the first being 1) fails with that number
// instead of running. The name is compared exactly with the name the
// operation uses; an empty name matches every file. A fault fires once,
// unless it is armed as lasting, in which case the n-th and every later
// operation fails.
//
// A stop plan ends the process instead, as a crash or a power cut would: the
// operations that change a file (a write, a create or truncation, a rename, a
// deletion, a sync of a file or a directory) are counted from the moment the
// plan is armed, and at the n-th the process ends with _exit(kStopExitCode)
// before that change is made. A write that stops may first write half of its
// bytes (a torn write). A plan may also undo, at the stop, every write not
// yet made durable by a sync of its file, for the files it names: what a
// power cut can lose. Instead of stopping, a plan may observe every change
// before it is made, so that a test can copy what a stop there would leave
// (the files as they are, the torn half of a write, the power cut's undo)
// and let the process go on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class FileOp {
  kAssign,   // binding a name to a file variable
  kReset,    // opening an existing file
  kRewrite,  // creating or truncating
  kAppend,   // opening an existing file for writing at its end
  kRead,
  kWrite,
  kSeek,
  kSize,
  kClose,
  kErase,
  kRename,
  kGetAttributes,
  kSetAttributes,
  kFind,      // directory search
  kSync,      // making a file's or a directory's contents durable
  kTruncate,  // cutting a file to a length
};

void InjectFileFault(FileOp op, const std::string& name, int nth, int code, bool lasting = false);
void ClearFileFaults();

// Called by every file operation before it runs: the error number to fail
// with, or 0 to go ahead.
int TakeFileFault(FileOp op, const std::string& name);

// ---- Stops (crash tests) ---------------------------------------------------

inline constexpr int kStopExitCode = 86;

// A change about to be made: what it is, the file's name as the operation
// uses it (the new name for a rename), and for a write where and what.
struct FileChange {
  FileOp op;
  const std::string& name;
  std::int64_t offset = 0;
  const void* bytes = nullptr;
  std::size_t size = 0;
};

struct StopPlan {
  std::int64_t at = 0;     // the change to stop at, from 1; 0 only counts
  bool tear_write = true;  // a write that stops writes its first half first
  // At the stop, undo the writes not yet synced of every file this accepts
  // (by the name its operations used); empty: nothing is undone.
  std::function<bool(const std::string& name)> lose_unsynced;
  // Called before every change, with its number in FileChangeCount().
  std::function<void(const FileChange& change)> observe;
};

// Arms the plan and starts the count from 0; DisarmStop ends both.
void ArmStop(StopPlan plan);
void DisarmStop();
// The changes counted since the plan was armed.
std::int64_t FileChangeCount();

// Undoes what the plan's power cut would lose in other files: for each
// unsynced write, newest first, in the file `where` gives for its name
// (nothing where it gives an empty name).
void LoseUnsyncedIn(const std::function<std::string(const std::string& name)>& where);

// Called by the file operations (dos_file.cpp) before a change. True when the
// process is to stop at this change: the caller may tear its write and then
// calls StopNow().
bool CountFileChange(const FileChange& change);
bool StopTearsWrites();
// While a plan is armed a sync is only what the plan's power cut believes:
// the writes it covers count as durable, and the disk is not asked (crash
// tests stop thousands of runs; what they prove is the order of the steps).
bool SyncsModelled();
[[noreturn]] void StopNow();
// What the power cut of a plan must know: the old bytes a write is about to
// replace (read through `fd` at `offset`), a file that is synced, renamed or
// deleted. No-ops unless a plan undoes unsynced writes of that name.
void NoteWrite(const std::string& name, int fd, std::int64_t offset, std::size_t size);
void NoteTruncate(const std::string& name, std::int64_t new_size);
void NoteSynced(const std::string& name);
void NoteRenamed(const std::string& from, const std::string& to);
void NoteErased(const std::string& name);

}  // namespace platform
