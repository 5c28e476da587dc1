// A resident option given in the pop-up host's shell, run by the host.
//
// The copy that a host keeps resident lives on the host's simulated PC, so a
// later start of the program in the host's shell ("/U", or a second "/L")
// must run there to find it. The start finds the host through the channel
// named in CARDELLO_HOST (platform/shell_host/host_channel.h), sends what its
// options asked for and shows, in its own terminal, every message the host's
// run of it writes, ending with the exit code the host sends back.
//
// Frames: the start sends 'R' with the request; the host answers with 'H'
// (high intensity), 'L' (low intensity), 'T' (a line), 'B' (the error beep)
// and at last 'E' with the exit code, or 'N' at once when it does not serve
// this start (another card file's, while no copy is resident).
//
// A host that takes no connection or stops answering for the patience of
// the channel (platform::kClientPatience) is given up on: the start says so
// and ends with exit code 1, having changed nothing of its own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "platform/shell_host/host_channel.h"
#include "resident/program.h"
#include "resident/resident_settings.h"

namespace app {

enum class HostCommand { kInstall, kUnload };

struct HostRequest {
  HostCommand command = HostCommand::kInstall;
  resident::ResidentSettings settings;
  std::string program_dir;  // the card file's directory of the start
  bool operator==(const HostRequest&) const = default;
};

std::string EncodeRequest(const HostRequest& request);
std::optional<HostRequest> DecodeRequest(std::string_view body);

inline constexpr std::string_view kHostSilentText =
    "The pop-up host of this shell does not answer (CARDELLO_HOST); nothing was done.";

// The host named in the environment runs the request; its exit code, or
// none when there is no host there or it does not serve this start.
std::optional<int> ForwardToHost(const std::vector<std::string>& environment, const HostRequest& request,
                                 StartupText& text,
                                 std::chrono::milliseconds patience = platform::kClientPatience);

// Hands a peer's request frame to `run` with the output that goes back to
// the peer; `run` returns the exit code, or none to turn the start away.
using HostRun = std::function<std::optional<int>(const HostRequest&, const resident::Text&)>;
void ServeHostRequest(int fd, const platform::Frame& frame, const HostRun& run);

}  // namespace app
