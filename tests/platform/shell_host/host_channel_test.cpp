#include "platform/shell_host/host_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using platform::ConnectToHost;
using platform::HostListener;
using platform::HostPeers;
using platform::ReadFrame;
using platform::SendFrame;
using namespace std::chrono_literals;

constexpr uid_t kOtherUid = 65534;  // nobody

std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Whether the other end has closed the connection (nothing is waiting to
// be read otherwise).
bool ClosedByPeer(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

bool SendRaw(int fd, std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Runs `work` in a child process as another user; its exit code.
template <class Work>
int AsOtherUser(Work work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(90);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(HostChannel, PrivateSocketAndFramesBetweenProcessesOfOneUser) {
  std::string dir;
  struct stat st;
  {
    HostListener listener;
    ASSERT_TRUE(listener.Open());
    dir = DirOf(listener.path());
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    EXPECT_EQ(listener.Accept(), -1);  // nobody waits yet
    const int client = ConnectToHost(listener.path());
    ASSERT_GE(client, 0);
    const int served = listener.Accept();
    ASSERT_GE(served, 0);
    EXPECT_TRUE(platform::PeerIsSameUser(served));

    const std::string body(platform::kFrameLimit, 'x');
    ASSERT_TRUE(SendFrame(client, 'R', "/U"));
    ASSERT_TRUE(SendFrame(served, 'T', body));
    ASSERT_TRUE(SendFrame(served, 'E', ""));
    const auto request = ReadFrame(served);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, 'R');
    EXPECT_EQ(request->body, "/U");
    const auto line = ReadFrame(client);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->body, body);
    const auto end = ReadFrame(client);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, 'E');
    EXPECT_TRUE(end->body.empty());
    EXPECT_FALSE(SendFrame(served, 'T', body + "x"));  // over the limit

    // A frame that claims more than the limit is no frame.
    const char too_long[5] = {'T', 0x01, 0x00, 0x01, 0x00};
    ASSERT_EQ(::send(served, too_long, sizeof too_long, 0), 5);
    EXPECT_FALSE(ReadFrame(client));
    ::close(served);
    EXPECT_FALSE(ReadFrame(client));  // gone
    ::close(client);
  }
  EXPECT_NE(::stat(dir.c_str(), &st), 0);  // the directory went with it
  EXPECT_EQ(ConnectToHost(""), -1);
  bool busy = true;
  EXPECT_EQ(ConnectToHost(dir + "/host", platform::kClientPatience, &busy), -1);
  EXPECT_FALSE(busy);  // nobody there: not a host to wait for
}

// The host reads its peers without waiting on any: peers that say nothing,
// half a frame or no frame at all hold up neither the host nor the request
// that comes after them, and are closed when their time is up (at once for
// no frame).
TEST(HostChannel, ASilentOrBrokenPeerHoldsUpNeitherTheHostNorThePeersAfterIt) {
  HostListener listener;
  ASSERT_TRUE(listener.Open());
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(ConnectToHost(listener.path()));
  const int half = ConnectToHost(listener.path());
  const int broken = ConnectToHost(listener.path());
  const int talker = ConnectToHost(listener.path());
  for (int fd : silent) ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendRaw(half, std::string("R\x05\0", 3)));
  ASSERT_TRUE(SendRaw(broken, std::string("R\xff\xff\xff\x7f", 5)));  // longer than any frame
  ASSERT_TRUE(SendFrame(talker, 'R', "request"));

  const HostPeers::Clock::time_point start = HostPeers::Clock::now();
  HostPeers peers;
  for (int fd; (fd = listener.Accept()) >= 0;) peers.Add(fd, start);
  ASSERT_EQ(peers.fds().size(), 6u);

  const std::optional<HostPeers::Request> served = peers.Service(start);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->frame.kind, 'R');
  EXPECT_EQ(served->frame.body, "request");
  ASSERT_TRUE(SendFrame(served->fd, 'E', "0"));
  ::close(served->fd);
  const auto answer = ReadFrame(talker);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, 'E');
  EXPECT_TRUE(ClosedByPeer(broken));
  EXPECT_EQ(peers.fds().size(), 4u);

  EXPECT_FALSE(peers.Service(start + platform::kPeerPatience - 1ms));
  for (int fd : silent) EXPECT_FALSE(ClosedByPeer(fd));
  EXPECT_FALSE(ClosedByPeer(half));
  EXPECT_EQ(peers.NextDeadline(), start + platform::kPeerPatience);

  EXPECT_FALSE(peers.Service(start + platform::kPeerPatience));
  for (int fd : silent) EXPECT_TRUE(ClosedByPeer(fd));
  EXPECT_TRUE(ClosedByPeer(half));
  EXPECT_TRUE(peers.fds().empty());
  for (int fd : silent) ::close(fd);
  for (int fd : {half, broken, talker}) ::close(fd);
}

// A start waits for a host only for its patience: a host whose backlog is
// full, and one that takes the connection and never answers.
TEST(HostChannel, AStartGivesUpOnAHostThatTakesNoConnectionOrNeverAnswers) {
  HostListener listener;
  ASSERT_TRUE(listener.Open());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  listener.path().copy(address.sun_path, sizeof address.sun_path - 1);
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_LT(queued.size(), 64u) << "the backlog never filled";

  bool busy = false;
  EXPECT_EQ(ConnectToHost(listener.path(), 100ms, &busy), -1);
  EXPECT_TRUE(busy);

  ::close(listener.Accept());  // room for one more
  const int fd = ConnectToHost(listener.path(), 100ms, &busy);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(busy);
  ASSERT_TRUE(SendFrame(fd, 'R', "request"));
  bool timed_out = false;
  EXPECT_FALSE(ReadFrame(fd, &timed_out));
  EXPECT_TRUE(timed_out);
  ::close(fd);
  for (int q : queued) ::close(q);
}

// A socket left bound by a host killed without a chance to clean up: it
// refuses connections. Returns the directory.
std::string LeftBehind(const std::string& dir, pid_t pid) {
  std::filesystem::create_directory(dir);
  if (pid != 0) {
    std::ofstream(dir + "/pid") << pid << "\n";
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  (dir + "/host").copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << dir;
  ::close(fd);
  return dir;
}

pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// After a host was killed (kill -9), the next one removes its socket
// directory: only the user's own, by its name, its owner, its process that
// is gone and its socket that takes no connection.
TEST(HostChannel, ANewHostRemovesTheDirectoriesOfHostsThatAreGoneAndNoOther) {
  testsupport::TempDir top;
  const std::string base = top.path().string();
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_value = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  const pid_t dead = DeadPid();

  const std::string gone = LeftBehind(base + "/cardello-gone01", dead);
  const std::string no_pid = LeftBehind(base + "/cardello-nopid1", 0);
  const std::string other_name = LeftBehind(base + "/cardello-gone0123", dead);
  const std::string running = LeftBehind(base + "/cardello-alive1", ::getpid());
  // A process id taken again by another program, but the socket answers:
  // a host after all (in another process namespace, say).
  const std::string answering = base + "/cardello-answer";
  std::filesystem::create_directory(answering);
  std::ofstream(answering + "/pid") << dead << "\n";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  (answering + "/host").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  std::vector<std::string> kept = {no_pid, other_name, running, answering};
  if (::geteuid() == 0) {
    const std::string theirs = LeftBehind(base + "/cardello-theirs", dead);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUid, kOtherUid), 0);
    kept.push_back(theirs);
  }
  {
    HostListener live;  // a live host of ours, opened before
    ASSERT_TRUE(live.Open());
    kept.push_back(DirOf(live.path()));

    HostListener next;
    ASSERT_TRUE(next.Open());
    EXPECT_TRUE(next.path().starts_with(base + "/cardello-")) << next.path();
    EXPECT_FALSE(std::filesystem::exists(gone));
    for (const std::string& dir : kept) EXPECT_TRUE(std::filesystem::exists(dir + "/host")) << dir;
  }
  ::close(listening);
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", kept_value.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

// The socket's directory goes where it can be made: past a runtime
// directory that its user cannot write, to TMPDIR. Run by a user for whom
// the runtime directory is closed (as root: another user).
TEST(HostChannel, ARuntimeDirectoryThatCannotBeWrittenFallsBackToTmpdir) {
  testsupport::TempDir top;
  const std::string runtime = top.file("runtime");
  const std::string tmp = top.file("tmp");
  std::filesystem::create_directory(runtime);
  std::filesystem::create_directory(tmp);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(runtime.c_str(), kOtherUid, kOtherUid), 0);
    ASSERT_EQ(::chown(tmp.c_str(), kOtherUid, kOtherUid), 0);
  }
  ASSERT_EQ(::chmod(runtime.c_str(), 0500), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (root && (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0)) ::_exit(90);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    HostListener listener;
    if (!listener.Open()) ::_exit(91);
    ::_exit(listener.path().starts_with(tmp + "/cardello-") ? 0 : 92);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::chmod(runtime.c_str(), 0700);
}

// The socket's directory keeps other users out; behind that, both ends
// still ask who is at the other end. Opening the directory to everyone
// shows the second check on its own.
TEST(HostChannel, AProcessOfAnotherUserIsNeitherServedNorServing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  HostListener listener;
  ASSERT_TRUE(listener.Open());
  const std::string path = listener.path();
  const std::string dir = DirOf(path);

  // The directory as made: another user cannot reach the socket.
  EXPECT_EQ(AsOtherUser([&] { return ConnectToHost(path) == -1 ? 0 : 1; }), 0);

  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
  // The other user's start reaches the socket but turns away from a host
  // that is not its user's; and the host turns its connection away.
  EXPECT_EQ(AsOtherUser([&] {
              const int fd = ConnectToHost(path);
              return fd == -1 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(listener.Accept(), -1);
  // Raw, without the client's check: the host closes it unread.
  EXPECT_EQ(AsOtherUser([&] {
              const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              path.copy(address.sun_path, sizeof address.sun_path - 1);
              if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
              return 0;
            }),
            0);
  EXPECT_EQ(listener.Accept(), -1);
  EXPECT_EQ(listener.Accept(), -1);  // nothing else waits

  // A host of another user: our start does not talk to it.
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(90);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    int code = 0;
    {
      HostListener theirs;
      if (theirs.Open()) {
        ::chmod(DirOf(theirs.path()).c_str(), 0755);
        ::chmod(theirs.path().c_str(), 0777);
        const std::string line = theirs.path() + "\n";
        if (::write(ready[1], line.data(), line.size()) < 0) code = 92;
        // Listens until we are through (our end of the pipe closes); the
        // listener then takes its socket and directory away.
        char byte;
        while (::read(done[0], &byte, 1) > 0) {
        }
      } else {
        code = 91;
      }
    }
    ::_exit(code);
  }
  ::close(ready[1]);
  ::close(done[0]);
  std::string theirs_path;
  char c;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') theirs_path += c;
  ASSERT_FALSE(theirs_path.empty());
  EXPECT_EQ(ConnectToHost(theirs_path), -1);
  ::close(ready[0]);
  ::close(done[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(::access(DirOf(theirs_path).c_str(), F_OK), 0);
}

}  // namespace
