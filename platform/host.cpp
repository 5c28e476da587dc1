#include "platform/host.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {
namespace {

class NullHost final : public Host {
 public:
  void Present(const VideoState&) override {}
  int WaitKey(int) override { return -1; }
  bool KeyWaiting() override { return false; }
  void FlushKeys() override {}
  bool InputClosed() override { return true; }
  void Sleep(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  std::uint64_t Millis() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  DateTime Now() override { return RealNow(); }
  void Tone(int, int) override {}
};

NullHost g_null_host;
Host* g_host = &g_null_host;

}  // namespace

Host& CurrentHost() { return *g_host; }

void SetHost(Host* host) { g_host = host ? host : &g_null_host; }

DateTime RealNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  DateTime dt;
  dt.year = local.tm_year + 1900;
  dt.month = local.tm_mon + 1;
  dt.day = local.tm_mday;
  dt.weekday = local.tm_wday;
  dt.hour = local.tm_hour;
  dt.minute = local.tm_min;
  dt.second = local.tm_sec;
  dt.hundredths = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
  return dt;
}

}  // namespace platform
