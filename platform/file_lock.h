// One writer per card file: an advisory lock on the directory that holds it.
//
// A card file is a directory's worth of files, some of which may not exist
// yet, so the lock is taken on the directory itself: nothing is created to
// hold it, and two first starts in an empty directory cannot both go on to
// create the files. The lock is flock(2) on a descriptor of the directory
// that the lock object keeps open for as long as it holds the lock; the
// storage engine opens and closes the card file's files all the time, which
// would drop a record lock (fcntl) at the first close, but does not touch
// this one. The descriptor is not inherited by programs the process starts.
//
// An exclusive lock is the writer's, a shared one a reader's; readers exclude
// the writer but not each other. Locks of two objects conflict even inside
// one process. Taking never waits: a lock held by another comes back as
// kBusy. A file system that keeps no such locks gives kUnsupported; the
// caller may then go on without one.
#pragma once

#include <string>

namespace platform {

enum class LockKind { kShared, kExclusive };
enum class LockResult { kTaken, kBusy, kUnsupported };

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();  // releases the lock
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes a lock of that kind on the directory (a held lock is released
  // first).
  LockResult Take(const std::string& dir, LockKind kind);
  // Turns the held lock into one of the other kind. Not atomic: between
  // letting go of the old kind and taking the new one another process may
  // take it, and then the lock is lost (kBusy).
  LockResult Change(LockKind kind);
  void Release();

  bool held() const { return fd_ >= 0; }
  LockKind kind() const { return kind_; }

 private:
  int fd_ = -1;
  LockKind kind_ = LockKind::kShared;
};

}  // namespace platform
