#include "platform/shell_host/host_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using platform::ConnectToHost;
using platform::HostListener;
using platform::ReadFrame;
using platform::SendFrame;

constexpr uid_t kOtherUid = 65534;  // nobody

std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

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
  EXPECT_EQ(ConnectToHost(dir + "/host"), -1);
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
