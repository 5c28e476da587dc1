#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "platform/sync_calls.h"

namespace platform {

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosFile::DosFile(DosFile&& other) noexcept
    : name_(std::move(other.name_)),
      guard_(other.guard_),
      fd_(std::exchange(other.fd_, -1)),
      position_(other.position_),
      append_(other.append_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    name_ = std::move(other.name_);
    guard_ = other.guard_;
    fd_ = std::exchange(other.fd_, -1);
    position_ = other.position_;
    append_ = other.append_;
  }
  return *this;
}

int DosFile::Assign(const std::string& name, FileGuard guard) {
  if (int fault = TakeFileFault(FileOp::kAssign, name)) return fault;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  name_ = name;
  guard_ = guard;
  position_ = 0;
  append_ = false;
  return kDosOk;
}

int DosFile::Open(int flags, OpenMode mode, bool append, int fault) {
  if (fault) return fault;
  const bool create = (flags & O_TRUNC) != 0;
  if (create) {
    if (CountFileChange({FileOp::kRewrite, name_})) StopNow();
    NoteTruncate(name_, 0);
  }
  int fd = -1;
  if (int error = OpenDescriptor(flags, mode, create, &fd)) return error;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  position_ = 0;
  append_ = append;
  return kDosOk;
}

namespace {

int OpenRetrying(const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int DosFile::OpenDescriptor(int flags, OpenMode mode, bool create, int* fd) const {
  const int access = mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
  struct stat info {};
  if (guard_ == FileGuard::kNone) {
    *fd = OpenRetrying(name_, flags | access | O_CLOEXEC, 0666);
    if (*fd < 0) return DosErrorFromErrno(errno, false, name_);
    // A directory opens on Linux for reading; DOS refused it.
    if (::fstat(*fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(*fd);
      *fd = -1;
      return kDosAccessDenied;
    }
    return kDosOk;
  }

  // Guarded: made exclusively when new, else checked once it is open (what
  // was opened is what counts, not what the name showed a moment before).
  const int base = (flags & ~(O_CREAT | O_TRUNC)) | access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  bool made = false;
  *fd = -1;
  if (create) {
    *fd = OpenRetrying(name_, base | O_CREAT | O_EXCL, 0600);
    made = *fd >= 0;
    if (!made && errno != EEXIST) return DosErrorFromErrno(errno, false, name_);
  }
  if (!made) *fd = OpenRetrying(name_, base, 0);
  if (*fd < 0) return errno == ELOOP ? kDosAccessDenied : DosErrorFromErrno(errno, false, name_);
  int error = kDosOk;
  if (::fstat(*fd, &info) != 0) {
    error = DosErrorFromErrno(errno, true, name_);
  } else if (!S_ISREG(info.st_mode) ||
             (mode != OpenMode::kRead && !made && (info.st_uid != ::geteuid() || info.st_nlink != 1))) {
    // Not a plain file, or one to write that another user owns or that has other names.
    error = kDosAccessDenied;
  } else if (::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = DosErrorFromErrno(errno, false, name_);
  } else if (create && !made) {
    int result;
    do {
      result = ::ftruncate(*fd, 0);
    } while (result != 0 && errno == EINTR);
    if (result != 0) error = DosErrorFromErrno(errno, false, name_);
  }
  if (error != kDosOk) {
    ::close(*fd);
    *fd = -1;
  }
  return error;
}

int DosFile::Reset(OpenMode mode) { return Open(0, mode, false, TakeFileFault(FileOp::kReset, name_)); }

int DosFile::Rewrite() {
  return Open(O_CREAT | O_TRUNC, OpenMode::kReadWrite, false, TakeFileFault(FileOp::kRewrite, name_));
}

int DosFile::Append() {
  return Open(O_APPEND, OpenMode::kWrite, true, TakeFileFault(FileOp::kAppend, name_));
}

int DosFile::Seek(std::int64_t position) {
  if (int fault = TakeFileFault(FileOp::kSeek, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  if (position < 0) return kDosSeekError;
  position_ = position;
  return kDosOk;
}

int DosFile::Read(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (int fault = TakeFileFault(FileOp::kRead, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (*got < size) {
    ssize_t n = ::pread(fd_, bytes + *got, size - *got, position_ + static_cast<std::int64_t>(*got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true, name_);
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  position_ += static_cast<std::int64_t>(*got);
  return kDosOk;
}

int DosFile::ReadExact(void* buffer, std::size_t size) {
  std::size_t got = 0;
  if (int error = Read(buffer, size, &got)) return error;
  return got == size ? kDosOk : kDosShortRead;
}

int DosFile::Write(const void* buffer, std::size_t size) {
  last_errno_ = 0;
  if (int fault = TakeFileFault(FileOp::kWrite, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (CountFileChange({FileOp::kWrite, name_, position_, buffer, size})) {
    // A torn write: half of it reaches the file before the stop.
    if (StopTearsWrites() && !append_) {
      ssize_t ignored = ::pwrite(fd_, bytes, size / 2, position_);
      (void)ignored;
    }
    StopNow();
  }
  if (!append_) NoteWrite(name_, fd_, position_, size);
  std::size_t put = 0;
  while (put < size) {
    ssize_t n = append_ ? ::write(fd_, bytes + put, size - put)
                        : ::pwrite(fd_, bytes + put, size - put, position_ + static_cast<std::int64_t>(put));
    if (n < 0) {
      if (errno == EINTR) continue;
      last_errno_ = errno;
      return DosErrorFromErrno(errno, false, name_);
    }
    if (n == 0) return kDosShortWrite;
    put += static_cast<std::size_t>(n);
  }
  position_ += static_cast<std::int64_t>(put);
  return kDosOk;
}

int DosFile::Size(std::int64_t* bytes) {
  *bytes = 0;
  if (int fault = TakeFileFault(FileOp::kSize, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return DosErrorFromErrno(errno, true, name_);
  *bytes = static_cast<std::int64_t>(info.st_size);
  return kDosOk;
}

int DosFile::Truncate(std::int64_t bytes) {
  if (int fault = TakeFileFault(FileOp::kTruncate, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  if (bytes < 0) return kDosSeekError;
  if (CountFileChange({FileOp::kTruncate, name_, bytes})) StopNow();
  NoteTruncate(name_, bytes);
  int result;
  do {
    result = ::ftruncate(fd_, bytes);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return DosErrorFromErrno(errno, false, name_);
  return kDosOk;
}

int DosFile::Sync() {
  last_errno_ = 0;
  if (int fault = TakeFileFault(FileOp::kSync, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  if (CountFileChange({FileOp::kSync, name_})) StopNow();
  int result = 0;
  // The data and the length; a file's other times need not survive a crash.
  while (!SyncsModelled() && (result = CountedFdatasync(fd_)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    last_errno_ = errno;
    return DosErrorFromErrno(errno, false, name_);
  }
  NoteSynced(name_);
  return kDosOk;
}

void DosFile::StartWriteBack() {
  if (fd_ >= 0 && !SyncsModelled()) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int DosFile::ChangeMode(unsigned mode) {
  if (fd_ < 0) return kDosFileNotOpen;
  if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) return DosErrorFromErrno(errno, false, name_);
  return kDosOk;
}

int DosFile::Close() {
  if (int fault = TakeFileFault(FileOp::kClose, name_)) return fault;
  if (fd_ < 0) return kDosFileNotOpen;
  int fd = std::exchange(fd_, -1);
  // The descriptor is gone even when close reports an error (Linux).
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false, name_);
  return kDosOk;
}

int FileSizeOf(const std::string& name, std::int64_t* bytes) {
  *bytes = 0;
  if (int fault = TakeFileFault(FileOp::kSize, name)) return fault;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return DosErrorFromErrno(errno, false, name);
  *bytes = static_cast<std::int64_t>(info.st_size);
  return kDosOk;
}

int EraseFile(const std::string& name) {
  if (int fault = TakeFileFault(FileOp::kErase, name)) return fault;
  if (CountFileChange({FileOp::kErase, name})) StopNow();
  if (::unlink(name.c_str()) != 0) return DosErrorFromErrno(errno, false, name);
  NoteErased(name);
  return kDosOk;
}

namespace {

int Rename(const std::string& from, const std::string& to) {
  if (CountFileChange({FileOp::kRename, to})) StopNow();
  if (::rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno, false, from);
  NoteRenamed(from, to);
  return kDosOk;
}

}  // namespace

int RenameFile(const std::string& from, const std::string& to) {
  if (int fault = TakeFileFault(FileOp::kRename, from)) return fault;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return kDosAccessDenied;  // DOS never replaced a file
  return Rename(from, to);
}

int ReplaceFile(const std::string& from, const std::string& to) {
  if (int fault = TakeFileFault(FileOp::kRename, from)) return fault;
  return Rename(from, to);
}

int SyncDirectory(const std::string& dir) {
  const std::string path = dir.empty() ? std::string(".") : dir;
  if (int fault = TakeFileFault(FileOp::kSync, path)) return fault;
  if (CountFileChange({FileOp::kSync, path})) StopNow();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno, false, path);
  int result = 0;
  while (!SyncsModelled() && (result = CountedFsync(fd)) != 0 && errno == EINTR) {
  }
  const int error = result != 0 ? errno : 0;
  ::close(fd);
  // Some file systems cannot sync a directory; their entries are as durable
  // as they will get.
  if (error != 0 && error != EINVAL && error != EROFS) return DosErrorFromErrno(error, false, path);
  return kDosOk;
}

int FileLength(const std::string& name, std::int64_t* bytes) {
  *bytes = 0;
  if (int fault = TakeFileFault(FileOp::kSize, name)) return fault;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return DosErrorFromErrno(errno, true, name);
  if (S_ISDIR(info.st_mode)) return kDosAccessDenied;
  *bytes = static_cast<std::int64_t>(info.st_size);
  return kDosOk;
}

std::int64_t FileSizeLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<std::int64_t>(limit.rlim_cur);
}

}  // namespace platform
