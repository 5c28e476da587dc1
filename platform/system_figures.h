// The machine figures the program reports and sizes itself by, as a Linux
// machine gives them. The rules:
//
// LargestFreeBlock(): the memory the program could still take, in bytes:
//   MemAvailable of /proc/meminfo (without it, the available physical pages
//   of sysconf; with neither, the cap), capped at 50000 + 65535 x 512 bytes.
//   The buffer pool is sized from it as (block - 50000) div 512 pages, a
//   16-bit count, so the cap is the largest block for which that count does
//   not wrap. A real machine has far more than 100000 bytes available, so the
//   pool is large and deferred writing is on; only a machine that really has
//   that little reports that little.
// AvailableMemory(): the same MemAvailable figure (or the sysconf one),
//   uncapped, in bytes; -1 when neither can be read. The batches of the
//   card file (held files, in-memory index builds) are sized by it, since
//   the cap above belongs to the pool's 16-bit page count alone.
// DiskSize(), DiskFree(): statvfs of the current directory's file system:
//   all blocks, and the blocks available to an ordinary user, times the
//   fragment size, in bytes; -1 when the figure cannot be read (as DOS
//   answers for a drive that is not there).
// OsVersion(): the kernel release of uname(), "6.1.0-18-amd64" giving 6 and
//   1; 0.0 when it cannot be read.
// UsableCores(): the processors this process may run on, the count of its
//   affinity mask (which taskset and cpusets narrow), at least 1; without the
//   mask, what the standard library reports for the machine. Worker threads
//   are sized by it.
// CurrentDrive(): 'C'. Linux has no drive letters; the file system of the
//   current directory stands for the hard disk a one-disk PC called C
//   (A: and B: are the floppy drives, mapped elsewhere).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kLargestBlockCap = 50000u + 65535u * 512u;

std::uint32_t LargestFreeBlock();
std::int64_t AvailableMemory();

std::int64_t DiskSize();
std::int64_t DiskFree();

struct OsVersionNumbers {
  int major = 0;
  int minor = 0;
  bool operator==(const OsVersionNumbers&) const = default;
};
OsVersionNumbers OsVersion();

char CurrentDrive();

unsigned UsableCores();

// The rules on their inputs, for tests.
// The block for `available` bytes of memory.
std::uint32_t LargestBlockFor(std::uint64_t available);
// MemAvailable of a /proc/meminfo text, in bytes; -1 when it has none.
std::int64_t ParseMemAvailable(std::string_view meminfo);
// The two numbers of a release text.
OsVersionNumbers ParseOsRelease(std::string_view release);

}  // namespace platform
