#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int FlockOperation(LockKind kind) { return (kind == LockKind::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB; }

// flock's answer: taken, held by another, or not kept by this file system.
LockResult Flock(int fd, LockKind kind) {
  int result;
  do {
    result = ::flock(fd, FlockOperation(kind));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return LockResult::kTaken;
  return errno == EWOULDBLOCK ? LockResult::kBusy : LockResult::kUnsupported;
}

}  // namespace

DirectoryLock::~DirectoryLock() { Release(); }

LockResult DirectoryLock::Take(const std::string& dir, LockKind kind) {
  Release();
  const std::string path = dir.empty() ? std::string(".") : dir;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LockResult::kUnsupported;
  const LockResult result = Flock(fd, kind);
  if (result != LockResult::kTaken) {
    ::close(fd);
    return result;
  }
  fd_ = fd;
  kind_ = kind;
  return result;
}

LockResult DirectoryLock::Change(LockKind kind) {
  if (fd_ < 0) return LockResult::kUnsupported;
  if (kind == kind_) return LockResult::kTaken;
  const LockResult result = Flock(fd_, kind);
  if (result == LockResult::kTaken) {
    kind_ = kind;
  } else {
    Release();
  }
  return result;
}

void DirectoryLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock goes with the last descriptor of its open file
  fd_ = -1;
}

}  // namespace platform
