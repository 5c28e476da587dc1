#include "platform/file_fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Fault {
  FileOp op;
  std::string name;
  int remaining;  // operations still to pass before the one that fails
  int code;
  bool lasting;
};

// Tests arm a handful at most; a vector scanned per operation is plenty. It
// is never destroyed: files are still deleted while the program's own
// objects are destroyed at its end, and each deletion asks here first.
std::vector<Fault>& Faults() {
  static std::vector<Fault>& faults = *new std::vector<Fault>;
  return faults;
}

}  // namespace

void InjectFileFault(FileOp op, const std::string& name, int nth, int code, bool lasting) {
  Faults().push_back(Fault{op, name, nth > 1 ? nth - 1 : 0, code, lasting});
}

void ClearFileFaults() { Faults().clear(); }

int TakeFileFault(FileOp op, const std::string& name) {
  std::vector<Fault>& faults = Faults();
  if (faults.empty()) return 0;
  int code = 0;
  for (auto it = faults.begin(); it != faults.end();) {
    if (it->op != op || (!it->name.empty() && it->name != name)) {
      ++it;
      continue;
    }
    if (it->remaining > 0) {
      --it->remaining;
      ++it;
      continue;
    }
    if (code == 0) code = it->code;
    if (it->lasting) {
      ++it;
    } else {
      it = faults.erase(it);
    }
  }
  return code;
}

// ---- Stops ------------------------------------------------------------------

namespace {

// A write not yet synced: what its bytes replaced and how long the file was.
struct Unsynced {
  std::string name;
  std::int64_t offset;
  std::vector<unsigned char> old_bytes;
  std::int64_t old_size;
};

struct StopState {
  bool armed = false;
  StopPlan plan;
  std::int64_t count = 0;
  std::vector<Unsynced> unsynced;  // oldest first
};

StopState& Stops() {
  static StopState state;
  return state;
}

bool Tracks(const std::string& name) {
  const StopState& state = Stops();
  return state.armed && state.plan.lose_unsynced && state.plan.lose_unsynced(name);
}

std::int64_t SizeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// The bytes of [offset, offset + size) that the file holds.
std::vector<unsigned char> BytesAt(int fd, std::int64_t offset, std::int64_t size) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, offset + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

// The power cut: every unsynced write undone, newest first.
void LoseUnsyncedIn(const std::function<std::string(const std::string& name)>& where) {
  std::vector<Unsynced>& unsynced = Stops().unsynced;
  for (auto it = unsynced.rbegin(); it != unsynced.rend(); ++it) {
    const std::string name = where(it->name);
    if (name.empty()) continue;
    int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::size_t put = 0;
    while (put < it->old_bytes.size()) {
      ssize_t n = ::pwrite(fd, it->old_bytes.data() + put, it->old_bytes.size() - put,
                           it->offset + static_cast<std::int64_t>(put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      put += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd, it->old_size) != 0) {
      // Nothing more can be done at a stop; the test will see the bytes.
    }
    ::close(fd);
  }
}

void ArmStop(StopPlan plan) {
  StopState& state = Stops();
  state.armed = true;
  state.plan = std::move(plan);
  state.count = 0;
  state.unsynced.clear();
}

void DisarmStop() { Stops() = StopState{}; }

std::int64_t FileChangeCount() { return Stops().count; }

bool CountFileChange(const FileChange& change) {
  StopState& state = Stops();
  if (!state.armed) return false;
  ++state.count;
  if (state.plan.observe) state.plan.observe(change);
  return state.count == state.plan.at;
}

bool StopTearsWrites() { return Stops().plan.tear_write; }

bool SyncsModelled() { return Stops().armed; }

void StopNow() {
  LoseUnsyncedIn([](const std::string& name) { return name; });
  ::_exit(kStopExitCode);
}

void NoteWrite(const std::string& name, int fd, std::int64_t offset, std::size_t size) {
  if (!Tracks(name)) return;
  const std::int64_t old_size = SizeOf(fd);
  const std::int64_t kept = std::min<std::int64_t>(static_cast<std::int64_t>(size), old_size - offset);
  Stops().unsynced.push_back(Unsynced{name, offset, BytesAt(fd, offset, kept), old_size});
}

void NoteTruncate(const std::string& name, std::int64_t new_size) {
  if (!Tracks(name)) return;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // a file made new loses nothing older
  const std::int64_t old_size = SizeOf(fd);
  if (old_size > new_size) {
    Stops().unsynced.push_back(
        Unsynced{name, new_size, BytesAt(fd, new_size, old_size - new_size), old_size});
  }
  ::close(fd);
}

void NoteSynced(const std::string& name) {
  std::vector<Unsynced>& unsynced = Stops().unsynced;
  std::erase_if(unsynced, [&](const Unsynced& u) { return u.name == name; });
}

void NoteRenamed(const std::string& from, const std::string& to) {
  std::vector<Unsynced>& unsynced = Stops().unsynced;
  std::erase_if(unsynced, [&](const Unsynced& u) { return u.name == to; });
  for (Unsynced& u : unsynced) {
    if (u.name == from) u.name = to;
  }
}

void NoteErased(const std::string& name) { NoteSynced(name); }

}  // namespace platform
