// The private channel between the pop-up host and later starts of the
// program in its shell.
//
// The host listens on a UNIX socket in a directory of its own (mode 0700,
// under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp) and names the socket to
// its shell in an environment variable. Both ends ask the kernel who is at
// the other end (SO_PEERCRED) and talk only to a process of the same user:
// a socket is reachable by anyone who can find it, and a start of the
// program must not be served by, nor serve, another user's program.
//
// Messages are frames: a kind byte, a 32-bit little-endian length and that
// many bytes (at most kFrameLimit).
//
// Neither end waits on the other for long. The host reads its peers without
// blocking (HostPeers) and drops one that has not sent its request whole in
// kPeerPatience; a start gives up on a host that takes no connection or
// sends nothing for its patience (kClientPatience unless told).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kHostVariable = "CARDELLO_HOST";
inline constexpr std::uint32_t kFrameLimit = 1 << 16;
inline constexpr std::chrono::milliseconds kPeerPatience{5000};
inline constexpr std::chrono::milliseconds kClientPatience{5000};
// Peers waiting to be served at most; a newer one closes the oldest.
inline constexpr std::size_t kMostPeers = 16;

class HostListener {
 public:
  HostListener() = default;
  ~HostListener();  // closes the socket and removes it and its directory
  HostListener(const HostListener&) = delete;
  HostListener& operator=(const HostListener&) = delete;

  // Makes the directory (with a file naming the host's process) and the
  // socket, in the first of the places above where it can be made; false
  // (errno set) when it cannot be made anywhere. First it removes, from all
  // those places, the directories that hosts killed without a chance to
  // clean up left behind (RemoveGoneHosts).
  bool Open();
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // A connection waiting on the socket (not blocking), or -1. A peer of
  // another user is closed at once and also gives -1.
  int Accept();

 private:
  int fd_ = -1;
  std::string dir_;
  std::string path_;
};

// Removes from `base` the socket directories of hosts that are gone: only
// the user's own ("cardello-" and six characters, a directory of this user),
// whose process is not running and whose socket, if any, refuses
// connections. A directory without its process file is left alone.
void RemoveGoneHosts(const std::string& base);

// Connects to a host's socket; -1 when there is none there, the process
// behind it is another user's, or it took no connection within `patience`
// (then `busy` is set). Reads and writes on the connection give up after
// `patience` too.
int ConnectToHost(const std::string& path, std::chrono::milliseconds patience = kClientPatience,
                  bool* busy = nullptr);

// Whether the process at the other end of a connected UNIX socket runs as
// the same user as we do.
bool PeerIsSameUser(int fd);

struct Frame {
  char kind = 0;
  std::string body;
};

// False when the other end is gone (or takes nothing within its time).
bool SendFrame(int fd, char kind, std::string_view body);
// Waits for the next frame; none when the other end is gone, sent
// something that is not a frame, or sent nothing within the connection's
// time (then `timed_out` is set).
std::optional<Frame> ReadFrame(int fd, bool* timed_out = nullptr);

// The host's connections that have not sent their request yet. Service
// reads what has come on each without blocking and hands out the first
// request that is whole; a peer that closes, sends what is no frame or is
// still not through after kPeerPatience is closed.
class HostPeers {
 public:
  using Clock = std::chrono::steady_clock;
  struct Request {
    int fd;  // the caller's now, to answer on and close
    Frame frame;
  };

  HostPeers() = default;
  ~HostPeers();
  HostPeers(const HostPeers&) = delete;
  HostPeers& operator=(const HostPeers&) = delete;

  void Add(int fd, Clock::time_point now);
  std::optional<Request> Service(Clock::time_point now);
  // The descriptors to watch for input, and when the next one runs out.
  std::vector<int> fds() const;
  std::optional<Clock::time_point> NextDeadline() const;

 private:
  struct Peer {
    int fd;
    Clock::time_point deadline;
    std::string received;
  };
  std::vector<Peer> peers_;
};

}  // namespace platform
