// The sync system calls the file layer makes, counted: a benchmark or a test
// reads SyncCallCount() before and after a save to learn how many times the
// save waited for the disk. A sync that a crash test's stop plan only models
// (platform/file_fault.h) makes no call and is not counted.
#pragma once

#include <cstdint>

namespace platform {

// ::fdatasync(fd) and ::fsync(fd), each counted as one call (a call
// interrupted by a signal and made again counts twice).
int CountedFdatasync(int fd);
int CountedFsync(int fd);

// The calls made since the program started.
std::uint64_t SyncCallCount();

}  // namespace platform
