#include "platform/system_figures.h"

#include <sched.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

namespace platform {
namespace {

// Reads a decimal number at the front of text; advances text past it.
bool TakeNumber(std::string_view& text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

std::int64_t AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  if (in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::int64_t available = ParseMemAvailable(text);
    if (available >= 0) return available;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    return static_cast<std::int64_t>(pages) * page_size;
  }
  return -1;
}

std::uint32_t LargestBlockFor(std::uint64_t available) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(available, kLargestBlockCap));
}

std::int64_t ParseMemAvailable(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = meminfo.find(kKey);
  while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n') {
    at = meminfo.find(kKey, at + 1);
  }
  if (at == std::string_view::npos) return -1;
  std::string_view rest = meminfo.substr(at + kKey.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::uint64_t kib = 0;
  if (!TakeNumber(rest, kib)) return -1;
  // The kernel writes the figure in kB (kibibytes).
  constexpr std::uint64_t kMaxKib =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1024;
  return static_cast<std::int64_t>(std::min(kib, kMaxKib) * 1024);
}

std::uint32_t LargestFreeBlock() {
  const std::int64_t available = AvailableMemory();
  if (available < 0) return kLargestBlockCap;
  return LargestBlockFor(static_cast<std::uint64_t>(available));
}

std::int64_t DiskSize() {
  struct statvfs figures {};
  if (::statvfs(".", &figures) != 0) return -1;
  return static_cast<std::int64_t>(figures.f_blocks) * static_cast<std::int64_t>(figures.f_frsize);
}

std::int64_t DiskFree() {
  struct statvfs figures {};
  if (::statvfs(".", &figures) != 0) return -1;
  return static_cast<std::int64_t>(figures.f_bavail) * static_cast<std::int64_t>(figures.f_frsize);
}

OsVersionNumbers ParseOsRelease(std::string_view release) {
  // DOS gives version numbers as 16-bit values; larger texts are not versions.
  const auto clamp = [](std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, 65535)); };
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  if (!TakeNumber(release, major)) return OsVersionNumbers{};
  if (!release.empty() && release.front() == '.') {
    release.remove_prefix(1);
    TakeNumber(release, minor);  // no number after the dot: minor stays 0
  }
  return OsVersionNumbers{clamp(major), clamp(minor)};
}

OsVersionNumbers OsVersion() {
  struct utsname names {};
  if (::uname(&names) != 0) return OsVersionNumbers{};
  return ParseOsRelease(names.release);
}

char CurrentDrive() { return 'C'; }

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace platform
