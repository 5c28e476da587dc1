#include "platform/shell_host/host_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kSocketName = "/host";
constexpr int kRequestSeconds = 5;

std::string RuntimeBase() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') continue;
    struct stat st;
    // Only a directory of ours, or a shared one with the sticky bit.
    if (::stat(value, &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_uid == ::geteuid() || (st.st_mode & S_ISVTX) != 0)) {
      return value;
    }
  }
  return "/tmp";
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == ::geteuid();
}

HostListener::~HostListener() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!dir_.empty()) ::rmdir(dir_.c_str());
}

bool HostListener::Open() {
  std::string pattern = RuntimeBase() + "/cardello-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;  // mode 0700
  dir_ = pattern;
  const std::string path = dir_ + kSocketName;
  sockaddr_un address;
  if (!FillAddress(path, &address)) return false;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  path_ = path;
  return ::listen(fd_, 8) == 0;
}

int HostListener::Accept() {
  if (fd_ < 0) return -1;
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  if (!PeerIsSameUser(fd)) {
    ::close(fd);
    return -1;
  }
  // A peer that connects and then says nothing must not hold the host up.
  const timeval limit{kRequestSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

int ConnectToHost(const std::string& path) {
  sockaddr_un address;
  if (path.empty() || !FillAddress(path, &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !PeerIsSameUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendFrame(int fd, char kind, std::string_view body) {
  if (body.size() > kFrameLimit) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  const char head[5] = {kind, static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                        static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  return WriteAll(fd, head, sizeof head) && WriteAll(fd, body.data(), body.size());
}

std::optional<Frame> ReadFrame(int fd) {
  char head[5];
  if (!ReadAll(fd, head, sizeof head)) return std::nullopt;
  const std::uint32_t n = static_cast<std::uint8_t>(head[1]) | static_cast<std::uint8_t>(head[2]) << 8 |
                          static_cast<std::uint8_t>(head[3]) << 16 |
                          static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[4])) << 24;
  if (n > kFrameLimit) return std::nullopt;
  Frame frame;
  frame.kind = head[0];
  frame.body.resize(n);
  if (!ReadAll(fd, frame.body.data(), n)) return std::nullopt;
  return frame;
}

}  // namespace platform
