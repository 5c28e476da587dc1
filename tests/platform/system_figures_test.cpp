#include "platform/system_figures.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

// The buffer pool's page count for a block, as a 16-bit number.
std::uint16_t PoolPages(std::uint32_t block) { return static_cast<std::uint16_t>((block - 50000) / 512); }

TEST(LargestFreeBlock, CappedSoThePoolPageCountNeverWraps) {
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> cases = {
      {0, 0},
      {100000, 100000},
      {100001, 100001},
      {kLargestBlockCap, kLargestBlockCap},
      {kLargestBlockCap + 1ull, kLargestBlockCap},
      {64ull << 30, kLargestBlockCap},  // 64 GiB available
  };
  for (const auto& [available, block] : cases) EXPECT_EQ(LargestBlockFor(available), block);
  EXPECT_EQ(PoolPages(kLargestBlockCap), 65535);
  EXPECT_EQ(PoolPages(kLargestBlockCap + 512), 0);  // what the cap keeps away

  const std::uint32_t live = LargestFreeBlock();
  EXPECT_LE(live, kLargestBlockCap);
  EXPECT_GT(live, 100000u);  // any machine that runs the tests has more
}

TEST(LargestFreeBlock, MemAvailableIsReadInKibibytes) {
  const std::string meminfo =
      "MemTotal:       16310040 kB\n"
      "MemFree:         1209888 kB\n"
      "MemAvailable:    9876543 kB\n"
      "Buffers:          412340 kB\n";
  EXPECT_EQ(ParseMemAvailable(meminfo), 9876543ll * 1024);
  EXPECT_EQ(ParseMemAvailable("MemTotal: 1 kB\nXMemAvailable: 5 kB\n"), -1);
  EXPECT_EQ(ParseMemAvailable("MemAvailable: kB\n"), -1);
  EXPECT_EQ(ParseMemAvailable(""), -1);
}

TEST(OsVersion, MajorAndMinorOfTheKernelRelease) {
  const std::vector<std::pair<std::string, OsVersionNumbers>> cases = {
      {"6.1.0-18-amd64", {6, 1}},
      {"5.15.90.1-microsoft-standard-WSL2", {5, 15}},
      {"4", {4, 0}},
      {"4.", {4, 0}},
      {"", {0, 0}},
      {"v6.1", {0, 0}},
  };
  for (const auto& [release, version] : cases) EXPECT_EQ(ParseOsRelease(release), version) << release;
  EXPECT_GT(OsVersion().major, 0);
}

TEST(DiskFigures, CurrentDirectoryFileSystem) {
  const std::int64_t size = DiskSize();
  const std::int64_t free = DiskFree();
  EXPECT_GT(size, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, size);
  EXPECT_EQ(CurrentDrive(), 'C');
}

TEST(UsableCores, CountsTheProcessorsTheAffinityMaskAllows) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  // Narrowed to the first processor allowed, as taskset would.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(UsableCores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

}  // namespace
}  // namespace platform
