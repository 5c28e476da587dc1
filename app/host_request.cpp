#include "app/host_request.h"

#include <unistd.h>

#include <charconv>

namespace app {
namespace {

constexpr char kRequest = 'R';
constexpr char kHigh = 'H';
constexpr char kLow = 'L';
constexpr char kLine = 'T';
constexpr char kBeep = 'B';
constexpr char kEnd = 'E';
constexpr char kNotServed = 'N';

std::string VariableValue(const std::vector<std::string>& environment, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return {};
}

// The settings as "name=value" lines.
struct Field {
  const char* name;
  bool resident::ResidentSettings::*flag;
};
constexpr Field kFlags[] = {
    {"GoResident", &resident::ResidentSettings::GoResident},
    {"SwapMessage", &resident::ResidentSettings::SwapMessage},
    {"SingleSwapFile", &resident::ResidentSettings::SingleSwapFile},
    {"SwapEnabled", &resident::ResidentSettings::SwapEnabled},
    {"UseEms", &resident::ResidentSettings::UseEms},
    {"UseXms", &resident::ResidentSettings::UseXms},
    {"PreferEms", &resident::ResidentSettings::PreferEms},
    {"ForceDisk", &resident::ResidentSettings::ForceDisk},
};

bool Number(std::string_view text, int* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string EncodeRequest(const HostRequest& request) {
  std::string out = std::string("command=") + (request.command == HostCommand::kUnload ? "U" : "L") + "\n";
  out += "HotKey=" + std::to_string(request.settings.HotKey) + "\n";
  for (const Field& f : kFlags)
    out += std::string(f.name) + "=" + (request.settings.*f.flag ? "1" : "0") + "\n";
  out += "dir=" + request.program_dir + "\n";
  return out;
}

std::optional<HostRequest> DecodeRequest(std::string_view body) {
  HostRequest request;
  bool command = false;
  bool dir = false;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (name == "command") {
      if (value != "L" && value != "U") return std::nullopt;
      request.command = value == "U" ? HostCommand::kUnload : HostCommand::kInstall;
      command = true;
    } else if (name == "HotKey") {
      int key = 0;
      if (!Number(value, &key) || key < 0 || key > 0xFFFF) return std::nullopt;
      request.settings.HotKey = static_cast<std::uint16_t>(key);
    } else if (name == "dir") {
      request.program_dir = std::string(value);
      dir = true;
    } else {
      bool known = false;
      for (const Field& f : kFlags) {
        if (name != f.name) continue;
        if (value != "0" && value != "1") return std::nullopt;
        request.settings.*f.flag = value == "1";
        known = true;
      }
      if (!known) return std::nullopt;
    }
  }
  if (!command || !dir) return std::nullopt;
  return request;
}

std::optional<int> ForwardToHost(const std::vector<std::string>& environment, const HostRequest& request,
                                 StartupText& text, std::chrono::milliseconds patience) {
  const std::string path = VariableValue(environment, platform::kHostVariable);
  if (path.empty()) return std::nullopt;
  bool busy = false;
  const int fd = platform::ConnectToHost(path, patience, &busy);
  const auto silent = [&text] {
    text.ErrorBeep();
    text.Line(kHostSilentText);
    return 1;
  };
  if (fd < 0) return busy ? std::optional<int>(silent()) : std::nullopt;
  std::optional<int> code;
  bool answered = false;
  bool timed_out = false;
  if (platform::SendFrame(fd, kRequest, EncodeRequest(request))) {
    while (const std::optional<platform::Frame> frame = platform::ReadFrame(fd, &timed_out)) {
      if (frame->kind == kNotServed && !answered) break;
      answered = true;
      if (frame->kind == kHigh) text.High();
      if (frame->kind == kLow) text.Low();
      if (frame->kind == kLine) text.Line(frame->body);
      if (frame->kind == kBeep) text.ErrorBeep();
      if (frame->kind == kEnd) {
        int value = 0;
        code = Number(frame->body, &value) ? value : 1;
        break;
      }
    }
  } else {
    timed_out = true;  // a host that takes not even the request
  }
  ::close(fd);
  if (!code && timed_out) return silent();
  // A host that went away in the middle has ended this start too.
  if (answered && !code) code = 1;
  return code;
}

void ServeHostRequest(int fd, const platform::Frame& frame, const HostRun& run) {
  if (frame.kind != kRequest) return;
  const std::optional<HostRequest> request = DecodeRequest(frame.body);
  if (!request) {
    platform::SendFrame(fd, kNotServed, {});
    return;
  }
  resident::Text text;
  text.high = [fd] { platform::SendFrame(fd, kHigh, {}); };
  text.low = [fd] { platform::SendFrame(fd, kLow, {}); };
  text.line = [fd](std::string_view line) { platform::SendFrame(fd, kLine, line); };
  text.error_beep = [fd] { platform::SendFrame(fd, kBeep, {}); };
  const std::optional<int> code = run(*request, text);
  if (!code) {
    platform::SendFrame(fd, kNotServed, {});
    return;
  }
  platform::SendFrame(fd, kEnd, std::to_string(*code));
}

}  // namespace app
