// The storage engine as a whole: its start and its settings.
//
// The engine keeps one program-wide state (open files, page pool, use clock,
// random numbers). At start-up the table allows 1 open file, the pool 256
// pages with deferred writing, and the random numbers are seeded from the
// time of day. ResetStorageEngine() puts all of that back, forgetting every
// pool page unwritten and closing every file without writing text output;
// tests call it before and after each case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace storage {

void ResetStorageEngine();

// Seeds the generator of temporary file names.
void SeedRandom(std::uint32_t seed);
// A pseudo-random whole number from 1 to 65534.
int RandomNumber();

// Where record lists put their spill files; empty (the current directory) by
// default. Include the trailing "/".
void SetSpillDirectory(const std::string& directory);
const std::string& SpillDirectory();

// The set operations use a presence map of one byte per record number when
// it needs at most this many bytes (16 MiB by default), and scan the lists
// otherwise.
void SetPresenceMapLimit(std::size_t bytes);
std::size_t PresenceMapLimit();

// InsertKey and DeleteKey need not walk long runs of equal keys to find one
// pair: a short walk, then a search through the tree by the order of the
// run's record numbers, then a record-number cache per index file
// (index_cache.h), made when neither could tell, and the knowledge of the
// pair the last DeleteKey removed. On by default; off, they walk. The files
// come out the same either way. Switching forgets every cache.
void SetIndexCacheEnabled(bool on);
bool IndexCacheEnabled();
// How many times a cache was made by walking a whole file (for tests and
// benchmarks): at most once per file, and again only after the file changed
// behind the cache.
std::uint64_t IndexCacheBuilds();

}  // namespace storage
