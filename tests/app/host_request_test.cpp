// A later start in a pop-up host's shell and the host, through the private
// channel: the host runs the request and the start shows what it says; a
// host that takes no connection or never answers is given up on.
#include "app/host_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "platform/headless_host.h"
#include "platform/shell_host/host_channel.h"

namespace app {
namespace {

using namespace std::chrono_literals;

HostRequest Request() {
  HostRequest request;
  request.command = HostCommand::kUnload;
  request.settings.HotKey = 0x0839;
  request.program_dir = "/cards/";
  return request;
}

std::vector<std::string> EnvironmentOf(const platform::HostListener& listener) {
  return {"HOME=/nowhere", std::string(platform::kHostVariable) + "=" + listener.path()};
}

// Serves one request on the listener the way the pop-up host does.
void ServeOne(platform::HostListener& listener, const HostRun& run) {
  platform::HostPeers peers;
  for (int round = 0; round < 200; ++round) {
    pollfd p{listener.fd(), POLLIN, 0};
    ::poll(&p, 1, 25);
    for (int fd; (fd = listener.Accept()) >= 0;) peers.Add(fd, platform::HostPeers::Clock::now());
    if (std::optional<platform::HostPeers::Request> request =
            peers.Service(platform::HostPeers::Clock::now())) {
      ServeHostRequest(request->fd, request->frame, run);
      ::close(request->fd);
      return;
    }
  }
}

TEST(HostRequest, TheHostRunsTheRequestAndTheStartShowsWhatItSays) {
  platform::ScopedHeadlessHost host;
  platform::HostListener listener;
  ASSERT_TRUE(listener.Open());
  std::optional<HostRequest> seen;
  std::thread server([&] {
    ServeOne(listener, [&](const HostRequest& request, const resident::Text& text) -> std::optional<int> {
      seen = request;
      text.high();
      text.line("Cardello Successfully Unloaded");
      text.low();
      return 3;
    });
  });
  std::ostringstream out;
  StartupText text(out, false);
  const std::optional<int> code = ForwardToHost(EnvironmentOf(listener), Request(), text);
  server.join();
  EXPECT_EQ(code, 3);
  EXPECT_EQ(seen, Request());
  EXPECT_EQ(out.str(), "Cardello Successfully Unloaded\n");
}

TEST(HostRequest, AStartGivesUpOnAHostThatNeverAnswersOrTakesNoConnection) {
  platform::ScopedHeadlessHost host;
  std::optional<platform::HostListener> open;
  platform::HostListener& listener = open.emplace();
  ASSERT_TRUE(listener.Open());
  const std::string said = std::string(kHostSilentText) + "\n";

  // The connection waits in the backlog; nothing ever comes back.
  std::ostringstream out;
  StartupText text(out, false);
  EXPECT_EQ(ForwardToHost(EnvironmentOf(listener), Request(), text, 100ms), 1);
  EXPECT_EQ(out.str(), said);

  // The backlog is full: no connection at all.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  listener.path().copy(address.sun_path, sizeof address.sun_path - 1);
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  out.str("");
  EXPECT_EQ(ForwardToHost(EnvironmentOf(listener), Request(), text, 100ms), 1);
  EXPECT_EQ(out.str(), said);
  for (int fd : queued) ::close(fd);

  // No host there any more (its socket gone): the start goes on as outside
  // a host.
  const std::vector<std::string> environment = EnvironmentOf(listener);
  open.reset();
  out.str("");
  EXPECT_EQ(ForwardToHost(environment, Request(), text, 100ms), std::nullopt);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace app
