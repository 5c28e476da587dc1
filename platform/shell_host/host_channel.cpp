#include "platform/shell_host/host_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {
namespace {

constexpr const char* kSocketName = "/host";
constexpr const char* kPidName = "/pid";
constexpr std::string_view kDirPrefix = "cardello-";
constexpr std::size_t kDirNameLength = kDirPrefix.size() + 6;  // mkdtemp's XXXXXX
constexpr std::size_t kFrameHead = 5;
// How often a start tries again while the host's backlog is full.
constexpr std::chrono::milliseconds kConnectRetry{20};
// How long the host waits for a served peer to take an answer.
constexpr timeval kAnswerPatience{1, 0};

// Where the socket's directory may go, in order: a directory of ours, or a
// shared one with the sticky bit, named by the variables; then /tmp.
std::vector<std::string> RuntimeBases() {
  std::vector<std::string> bases;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') continue;
    struct stat st;
    if (::stat(value, &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_uid == ::geteuid() || (st.st_mode & S_ISVTX) != 0)) {
      bases.emplace_back(value);
    }
  }
  bases.emplace_back("/tmp");
  return bases;
}

timeval TimevalOf(std::chrono::milliseconds ms) {
  const long long total = std::max<long long>(ms.count(), 1);
  return timeval{static_cast<time_t>(total / 1000), static_cast<suseconds_t>(total % 1000 * 1000)};
}

void SetBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// The body length a frame's head gives.
std::uint32_t BodyLength(std::string_view head) {
  return static_cast<std::uint8_t>(head[1]) | static_cast<std::uint8_t>(head[2]) << 8 |
         static_cast<std::uint8_t>(head[3]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[4])) << 24;
}

// A frame at the front of `bytes`: its length in bytes, 0 while it is not
// whole, -1 when what is there is no frame.
long FrameAt(std::string_view bytes, Frame* frame) {
  if (bytes.size() < kFrameHead) return 0;
  const std::uint32_t n = BodyLength(bytes);
  if (n > kFrameLimit) return -1;
  if (bytes.size() < kFrameHead + n) return 0;
  frame->kind = bytes[0];
  frame->body.assign(bytes.substr(kFrameHead, n));
  return static_cast<long>(kFrameHead + n);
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

bool ReadAll(int fd, char* data, std::size_t size, bool* timed_out) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && timed_out != nullptr) *timed_out = true;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The process id in a host directory's pid file; 0 when there is none.
pid_t PidIn(const std::string& dir) {
  const int fd = ::open((dir + kPidName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[24] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Whether a socket file takes connections: only a refusal (or no socket
// at all) counts as nobody there.
bool Refuses(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
  sockaddr_un address;
  if (!FillAddress(path, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
  ::close(fd);
  return refused;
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
  if (!dir_.empty()) {
    ::unlink((dir_ + kPidName).c_str());
    ::rmdir(dir_.c_str());
  }
}

void RemoveGoneHosts(const std::string& base) {
  DIR* listing = ::opendir(base.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> gone;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kDirPrefix) || name.size() != kDirNameLength) continue;
    const std::string dir = base + "/" + std::string(name);
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const pid_t pid = PidIn(dir);
    if (pid == 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (Refuses(dir + kSocketName)) gone.push_back(dir);
  }
  ::closedir(listing);
  for (const std::string& dir : gone) {
    ::unlink((dir + kSocketName).c_str());
    ::unlink((dir + kPidName).c_str());
    ::rmdir(dir.c_str());
  }
}

bool HostListener::Open() {
  for (const std::string& base : RuntimeBases()) RemoveGoneHosts(base);
  int error = 0;
  for (const std::string& base : RuntimeBases()) {
    std::string pattern = base + "/cardello-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {  // mode 0700
      dir_ = pattern;
      break;
    }
    if (error == 0) error = errno;
  }
  if (dir_.empty()) {
    errno = error;
    return false;
  }
  // Who listens here, so that a later host can tell this directory from one
  // whose host was killed.
  const int pid_fd = ::open((dir_ + kPidName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (pid_fd < 0) return false;
  const std::string pid = std::to_string(::getpid()) + "\n";
  const bool written = ::write(pid_fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
  ::close(pid_fd);
  if (!written) return false;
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
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return -1;
  if (!PeerIsSameUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectToHost(const std::string& path, std::chrono::milliseconds patience, bool* busy) {
  if (busy != nullptr) *busy = false;
  sockaddr_un address;
  if (path.empty() || !FillAddress(path, &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A host whose backlog is full takes no connection until it accepts one:
  // tried again for as long as the start is patient.
  const auto give_up = std::chrono::steady_clock::now() + patience;
  bool connected = false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      connected = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    if (std::chrono::steady_clock::now() >= give_up) {
      if (busy != nullptr) *busy = true;
      break;
    }
    std::this_thread::sleep_for(kConnectRetry);
  }
  if (!connected || !PeerIsSameUser(fd)) {
    ::close(fd);
    return -1;
  }
  SetBlocking(fd);
  const timeval limit = TimevalOf(patience);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

bool SendFrame(int fd, char kind, std::string_view body) {
  if (body.size() > kFrameLimit) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  const char head[5] = {kind, static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                        static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  return WriteAll(fd, head, sizeof head) && WriteAll(fd, body.data(), body.size());
}

std::optional<Frame> ReadFrame(int fd, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  std::string bytes(kFrameHead, '\0');
  if (!ReadAll(fd, bytes.data(), kFrameHead, timed_out)) return std::nullopt;
  const std::uint32_t n = BodyLength(bytes);
  if (n > kFrameLimit) return std::nullopt;
  bytes.resize(kFrameHead + n);
  if (!ReadAll(fd, bytes.data() + kFrameHead, n, timed_out)) return std::nullopt;
  Frame frame;
  FrameAt(bytes, &frame);
  return frame;
}

HostPeers::~HostPeers() {
  for (const Peer& p : peers_) ::close(p.fd);
}

void HostPeers::Add(int fd, Clock::time_point now) {
  if (peers_.size() >= kMostPeers) {
    ::close(peers_.front().fd);
    peers_.erase(peers_.begin());
  }
  peers_.push_back(Peer{fd, now + kPeerPatience, {}});
}

std::optional<HostPeers::Request> HostPeers::Service(Clock::time_point now) {
  std::optional<Request> served;
  for (auto it = peers_.begin(); it != peers_.end();) {
    bool drop = false;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(it->fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        drop = true;  // gone before its request was whole
        break;
      }
      it->received.append(buffer, static_cast<std::size_t>(n));
      if (it->received.size() > kFrameHead + kFrameLimit) break;
    }
    Frame frame;
    const long whole = FrameAt(it->received, &frame);
    if (whole > 0 && !served) {
      SetBlocking(it->fd);
      ::setsockopt(it->fd, SOL_SOCKET, SO_SNDTIMEO, &kAnswerPatience, sizeof kAnswerPatience);
      served = Request{it->fd, std::move(frame)};
      it = peers_.erase(it);
      continue;
    }
    if (whole < 0 || (whole == 0 && (drop || now >= it->deadline))) {
      ::close(it->fd);
      it = peers_.erase(it);
      continue;
    }
    ++it;
  }
  return served;
}

std::vector<int> HostPeers::fds() const {
  std::vector<int> fds;
  for (const Peer& p : peers_) fds.push_back(p.fd);
  return fds;
}

std::optional<HostPeers::Clock::time_point> HostPeers::NextDeadline() const {
  std::optional<Clock::time_point> next;
  for (const Peer& p : peers_) {
    if (!next || p.deadline < *next) next = p.deadline;
  }
  return next;
}

}  // namespace platform
