#include "utilities/index_builds.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/system_figures.h"

namespace utilities {

IndexBuilds::IndexBuilds(int tasks, std::size_t share, int threads, Make make, Fill fill,
                         std::optional<bool> speculate)
    : share_(share),
      speculate_(speculate.value_or(static_cast<int>(platform::UsableCores()) > threads + 1)),
      make_(std::move(make)),
      fill_(std::move(fill)),
      tasks_(static_cast<std::size_t>(tasks)) {
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

IndexBuilds::~IndexBuilds() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    for (Task& task : tasks_) task.stop = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// A later task that a worker may start: none while the front one waits for
// memory; when speculating, none while half the share is taken, else none
// unless it is likely to fit; and one that gave up only once memory came
// back since.
int IndexBuilds::NextToStart() const {
  if (starved_) return -1;
  if (speculate_) {
    if (granted_ > share_ / 2) return -1;
  } else if (!LikelyToFit()) {
    return -1;
  }
  for (int t = front_ + 1; t < static_cast<int>(tasks_.size()); ++t) {
    const Task& task = tasks_[static_cast<std::size_t>(t)];
    if (task.state != State::kWaiting) continue;
    if (task.gave_up && task.gave_up_at == releases_) continue;
    return t;
  }
  return -1;
}

// Whether the builds alive and one more would fit the share with each build
// not yet done as large as the builds done so far on average (half the share
// before one is done). A later build that grows past what is left is stopped
// for the front one and its work is lost.
bool IndexBuilds::LikelyToFit() const {
  const std::size_t expected = done_count_ == 0 ? share_ / 2 : done_bytes_ / done_count_;
  std::size_t alive = expected;  // the one to start
  for (int t = front_; t < static_cast<int>(tasks_.size()); ++t) {
    const Task& task = tasks_[static_cast<std::size_t>(t)];
    if (task.state == State::kDone) {
      alive += task.granted;
    } else if (task.state == State::kRunning || t == front_) {
      alive += std::max(task.granted, expected);
    }
  }
  return alive <= share_;
}

// Memory back from a task that stopped or whose build went.
void IndexBuilds::TakeBack(Task& task) {
  granted_ -= task.granted;
  task.granted = 0;
  ++releases_;
}

// Grows task t's grant to `bytes`; false when the build must stop. A later
// task waits for memory; the front one takes it from the latest task that
// holds some, and stops when it alone would pass the share.
bool IndexBuilds::Grant(int t, std::size_t bytes, std::unique_lock<std::mutex>& lock) {
  Task& task = tasks_[static_cast<std::size_t>(t)];
  for (;;) {
    if (task.stop) return false;
    if (bytes <= task.granted) return true;
    const std::size_t more = bytes - task.granted;
    if (granted_ + more <= share_) {
      granted_ += more;
      task.granted = bytes;
      if (t == front_) starved_ = false;
      return true;
    }
    if (t == front_) {
      if (granted_ == task.granted) return false;
      starved_ = true;
      bool freed = false;
      for (std::size_t u = tasks_.size() - 1; u > static_cast<std::size_t>(t); --u) {
        Task& later = tasks_[u];
        if (later.granted == 0) continue;
        if (later.state == State::kDone) {
          later.built = Built{};
          later.state = State::kWaiting;
          later.gave_up = false;
          TakeBack(later);
          freed = true;
        } else {
          later.stop = true;  // it gives its memory back as it stops
        }
        break;
      }
      changed_.notify_all();
      if (freed) continue;
    }
    changed_.wait(lock);
  }
}

// Runs task t to its end: done, or given up to start again later.
void IndexBuilds::Run(int t, std::unique_lock<std::mutex>& lock) {
  Task& task = tasks_[static_cast<std::size_t>(t)];
  task.state = State::kRunning;
  task.stop = false;
  task.gave_up = false;
  Built built;
  if (Grant(t, storage::IndexBuild::kFirstBytes, lock)) {
    lock.unlock();
    try {
      built.build = make_(t);
      std::size_t mine = storage::IndexBuild::kFirstBytes;
      built.entered = fill_(t, *built.build, [&](std::size_t bytes) {
        if (bytes <= mine && !task.stop.load(std::memory_order_relaxed)) return true;
        std::unique_lock<std::mutex> relock(mutex_);
        const bool grown = Grant(t, bytes, relock);
        mine = task.granted;
        return grown;
      });
      // The record-number cache is made here too when the share has room
      // for it, so the caller need not.
      const std::size_t cache = built.build->RecordCacheBytes();
      lock.lock();
      const bool room = !task.stop && granted_ + cache <= share_;
      if (room) {
        granted_ += cache;
        task.granted += cache;
      }
      lock.unlock();
      if (room) built.build->MakeRecordCache();
    } catch (const std::bad_alloc&) {
      built = Built{};  // the caller makes this index itself
    }
    lock.lock();
  }
  if (task.stop) {
    built = Built{};
    task.state = State::kWaiting;
    TakeBack(task);
    task.gave_up = true;
    task.gave_up_at = releases_;
    task.stop = quit_;
  } else {
    task.built = std::move(built);
    task.state = State::kDone;
    done_bytes_ += task.granted;
    ++done_count_;
    if (t == front_) starved_ = false;
  }
  changed_.notify_all();
}

void IndexBuilds::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int t = -1;
    changed_.wait(lock, [&] { return quit_ || (t = NextToStart()) >= 0; });
    if (quit_) return;
    Run(t, lock);
  }
}

IndexBuilds::Built IndexBuilds::Take(int t) {
  std::unique_lock<std::mutex> lock(mutex_);
  Task& task = tasks_[static_cast<std::size_t>(t)];
  // The front task is made here when no worker has started it.
  while (task.state != State::kDone) {
    if (task.state == State::kWaiting) {
      Run(t, lock);
    } else {
      changed_.wait(lock);
    }
  }
  return std::move(task.built);
}

void IndexBuilds::Release(int t) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    TakeBack(tasks_[static_cast<std::size_t>(t)]);
    front_ = t + 1;
    starved_ = false;
  }
  changed_.notify_all();
}

}  // namespace utilities
