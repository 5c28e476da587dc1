#include "storage/engine.h"

#include <memory>

#include "platform/clock.h"
#include "storage/internal/engine_state.h"
#include "storage/internal/pool_access.h"
#include "storage/internal/write_guard.h"
#include "storage/io_report.h"

namespace storage {

StorageEngine* g_engine = nullptr;

namespace {

std::unique_ptr<StorageEngine>& Instance() {
  static std::unique_ptr<StorageEngine> engine;
  return engine;
}

std::unique_ptr<StorageEngine> FreshEngine() {
  auto engine = std::make_unique<StorageEngine>();
  engine->random.seed(platform::TimeOfDaySeed());
  return engine;
}

}  // namespace

std::uint32_t FileNames::Intern(const std::string& name) {
  for (std::size_t i = 0; i < recent_count_; ++i) {
    std::uint32_t id = recent_[i];
    if (names_[id] != name) continue;
    for (; i > 0; --i) recent_[i] = recent_[i - 1];
    recent_[0] = id;
    return id;
  }
  auto it = ids_.find(name);
  std::uint32_t id;
  if (it != ids_.end()) {
    id = it->second;
  } else {
    id = static_cast<std::uint32_t>(names_.size());
    ids_.emplace(name, id);
    names_.push_back(name);
    std::uint16_t sum = 0;
    for (char c : name) sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(c));
    sums_.push_back(sum);
  }
  if (recent_count_ < kRecent) ++recent_count_;
  for (std::size_t i = recent_count_ - 1; i > 0; --i) recent_[i] = recent_[i - 1];
  recent_[0] = id;
  return id;
}

StorageEngine::~StorageEngine() {
  if (g_engine == this) g_engine = nullptr;
}

StorageEngine& CreateEngine() {
  SetFailureNote(&GuardNoteFailure);
  Instance() = FreshEngine();
  g_engine = Instance().get();
  return *g_engine;
}

void ResetStorageEngine() {
  // Writes of moved pages still owed are made, as they were due before.
  if (g_engine) PayAllOwedWrites();
  // The engine being replaced goes first, so its files are closed before new ones open.
  g_engine = nullptr;
  Instance().reset();
  CreateEngine();
}

void SeedRandom(std::uint32_t seed) { Engine().random.seed(seed); }

int RandomNumber() {
  std::uniform_int_distribution<int> draw(1, 65534);
  return draw(Engine().random);
}

void SetSpillDirectory(const std::string& directory) { Engine().spill_directory = directory; }

const std::string& SpillDirectory() { return Engine().spill_directory; }

void SetPresenceMapLimit(std::size_t bytes) { Engine().presence_map_limit = bytes; }

std::size_t PresenceMapLimit() { return Engine().presence_map_limit; }

void SetIndexCacheEnabled(bool on) {
  IndexCaches& caches = Engine().index_caches;
  caches.by_file.clear();
  caches.removed.clear();
  caches.enabled = on;
}

bool IndexCacheEnabled() { return Engine().index_caches.enabled; }

std::uint64_t IndexCacheBuilds() { return Engine().index_caches.builds; }

}  // namespace storage
