// The rebuild's index builds on worker threads, within one memory share.
//
// Task t makes one index in memory (storage::IndexBuild) by `fill`, which
// enters its pairs in order and asks before each one whether the build may
// grow to the bytes it would take then. The caller takes the builds in task
// order (Take, which makes the task there and then unless a worker thread
// has started it), writes each and lets it go (Release); meanwhile the
// workers make later ones. All builds alive together stay within the share.
// The first task not yet released (the front one) takes memory from the
// latest task holding some, which stops and starts again later, its work
// lost; the front one stops when it alone would pass the share, to be
// filled on by the caller from the pair it reached. A later task waits for
// memory. When speculating, later tasks start while half the share is free,
// though they may have to give way (worth it only where cores would idle
// otherwise); else one starts only if the builds alive and it would fit the
// share were each build not yet done as large as the builds done so far on
// average (half the share before the first is done). A build that
// cannot get memory from the system comes back empty, for the caller to
// make itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "storage/btree_build.h"

namespace utilities {

class IndexBuilds {
 public:
  // Enters pairs into the build until all are in or `may_grow` says no;
  // returns how many it entered.
  using Fill = std::function<std::size_t(int task, storage::IndexBuild& build,
                                         const std::function<bool(std::size_t bytes)>& may_grow)>;
  using Make = std::function<std::unique_ptr<storage::IndexBuild>(int task)>;

  struct Built {
    std::unique_ptr<storage::IndexBuild> build;  // null when it could not be made
    std::size_t entered = 0;                     // the pairs in it, from the first
  };

  // `speculate` unset: when the process has cores beyond the threads and
  // the caller's.
  IndexBuilds(int tasks, std::size_t share, int threads, Make make, Fill fill,
              std::optional<bool> speculate = std::nullopt);
  // Stops the builds not yet done and waits for the threads.
  ~IndexBuilds();
  IndexBuilds(const IndexBuilds&) = delete;
  IndexBuilds& operator=(const IndexBuilds&) = delete;

  // Waits for task t's build. REQUIRES: tasks are taken in order, each after
  // the one before was released.
  Built Take(int t);
  // The taken build of task t is gone: its memory goes back to the share.
  void Release(int t);

 private:
  enum class State { kWaiting, kRunning, kDone };
  struct Task {
    State state = State::kWaiting;
    std::atomic<bool> stop{false};  // give up, to start again later
    std::size_t granted = 0;        // of the share
    bool gave_up = false;
    std::uint64_t gave_up_at = 0;  // the count of memory given back then
    Built built;
  };

  void Work();
  void Run(int t, std::unique_lock<std::mutex>& lock);
  bool Grant(int t, std::size_t bytes, std::unique_lock<std::mutex>& lock);
  void TakeBack(Task& task);
  int NextToStart() const;
  bool LikelyToFit() const;

  std::size_t share_;
  bool speculate_;
  Make make_;
  Fill fill_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Task> tasks_;
  std::size_t granted_ = 0;     // all tasks' together
  int front_ = 0;               // the first task not yet taken
  bool starved_ = false;        // the front task waits for memory
  std::uint64_t releases_ = 0;  // how often memory was given back
  std::size_t done_bytes_ = 0;  // the builds done so far: their bytes together
  std::size_t done_count_ = 0;  // and how many
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace utilities
