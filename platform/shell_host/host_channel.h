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
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kHostVariable = "CARDELLO_HOST";
inline constexpr std::uint32_t kFrameLimit = 1 << 16;

class HostListener {
 public:
  HostListener() = default;
  ~HostListener();  // closes the socket and removes it and its directory
  HostListener(const HostListener&) = delete;
  HostListener& operator=(const HostListener&) = delete;

  // Makes the directory and the socket; false (errno set) when it cannot.
  bool Open();
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // A connection waiting on the socket, or -1. A peer of another user is
  // closed at once and also gives -1.
  int Accept();

 private:
  int fd_ = -1;
  std::string dir_;
  std::string path_;
};

// Connects to a host's socket; -1 when there is none there or the process
// behind it is another user's.
int ConnectToHost(const std::string& path);

// Whether the process at the other end of a connected UNIX socket runs as
// the same user as we do.
bool PeerIsSameUser(int fd);

struct Frame {
  char kind = 0;
  std::string body;
};

// False when the other end is gone.
bool SendFrame(int fd, char kind, std::string_view body);
// Waits for the next frame; none when the other end is gone or sent
// something that is not a frame.
std::optional<Frame> ReadFrame(int fd);

}  // namespace platform
