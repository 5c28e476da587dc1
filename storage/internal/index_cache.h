// What an index file's entries say about each record number, kept in memory
// so that InsertKey and DeleteKey need not walk a long run of equal keys to
// learn whether (and where) one pair is there.
//
// For each record number r the cache knows how many entries carry r and,
// when exactly one does, the leaf that holds it (or that the leaf is not
// known). It is made by one walk over the leaves and then kept exact by the
// tree code on every change of a leaf; it is only believed while the file's
// generation (engine_state.h) is the one it was made at, so anything that
// changes the file behind the tree's back (changed pages dropped unwritten,
// the file deleted, created or truncated, a fresh engine) makes it be built
// anew. A file that holds a record number outside 1 .. kIndexCacheRecords,
// or whose leaf chain is odd, gets no cache: its updates walk as before.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace storage {

// Record numbers are dense in the card file, so the cache is a vector by
// record number; this caps it at 64 MiB for one file.
inline constexpr std::int32_t kIndexCacheRecords = std::int32_t{1} << 24;

class IndexCache {
 public:
  enum class State : std::uint8_t {
    kUnknown,  // to be built before it is used
    kExact,    // counts and leaves as the file holds them
    kRefused,  // the file cannot be cached; updates walk
  };

  State state() const { return state_; }
  bool exact() const { return state_ == State::kExact; }
  // Whether the state holds for a file at this generation.
  bool CurrentAt(std::uint64_t generation) const {
    return state_ != State::kUnknown && generation_ == generation;
  }
  // The file's generation moved by the caller's own doing (a node page it
  // dropped): the state holds on.
  void Adopt(std::uint64_t generation) { generation_ = generation; }

  // Starts exact and empty, as for a new index (or before a build).
  void StartEmpty(std::uint64_t generation);
  void Refuse();
  // Makes room for record numbers up to `record` at once.
  void Reserve(std::int32_t record);
  // Forgets everything; the next update builds the cache again.
  void Forget();

  // How many entries carry the record (0 outside 1 .. kIndexCacheRecords).
  // REQUIRES for both: exact().
  int Count(std::int32_t record) const;
  // The leaf of the record's only entry; 0 when more or fewer entries carry
  // it or the leaf is not known.
  std::int32_t Leaf(std::int32_t record) const;

  // Changes of the leaves, as the tree makes them; each does nothing unless
  // the cache is exact, and a record number it cannot hold refuses it.
  // An entry of the record went into the leaf.
  void Added(std::int32_t record, std::int32_t leaf);
  // An entry of the record moved into the leaf (a split).
  void Moved(std::int32_t record, std::int32_t leaf);
  // An entry of the record went away.
  void Removed(std::int32_t record);

 private:
  bool InRange(std::int32_t record) const { return record >= 1 && record <= kIndexCacheRecords; }
  std::int32_t Slot(std::int32_t record) const {
    return static_cast<std::size_t>(record) < slots_.size() ? slots_[record] : 0;
  }

  State state_ = State::kUnknown;
  std::uint64_t generation_ = 0;
  // By record number: 0 no entry; n > 0 one entry, in leaf n; -1 one entry
  // in a leaf not known; -c (c >= 2) c entries.
  std::vector<std::int32_t> slots_;
};

// The pair the last DeleteKey of a file removed, and the file's generation
// and content stamp (page_pool.h) right after; stamp 0 when there is none.
struct RemovedPair {
  std::uint64_t stamp = 0;
  std::uint64_t generation = 0;
  std::int32_t record = 0;
  std::array<std::uint8_t, 256> key{};
};

// The caches of all files, by file id, and the switch that turns them off.
struct IndexCaches {
  std::vector<std::unique_ptr<IndexCache>> by_file;
  std::vector<RemovedPair> removed;  // by file id
  bool enabled = true;
  std::uint64_t builds = 0;  // walks over a whole file to make a cache

  RemovedPair& RemovedFor(std::uint32_t file) {
    if (removed.size() <= file) removed.resize(file + 1);
    return removed[file];
  }

  IndexCache& For(std::uint32_t file) {
    if (by_file.size() <= file) by_file.resize(file + 1);
    if (!by_file[file]) by_file[file] = std::make_unique<IndexCache>();
    return *by_file[file];
  }
};

}  // namespace storage
