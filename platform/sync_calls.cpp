#include "platform/sync_calls.h"

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<std::uint64_t> g_calls{0};

}  // namespace

int CountedFdatasync(int fd) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return ::fdatasync(fd);
}

int CountedFsync(int fd) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return ::fsync(fd);
}

std::uint64_t SyncCallCount() { return g_calls.load(std::memory_order_relaxed); }

}  // namespace platform
