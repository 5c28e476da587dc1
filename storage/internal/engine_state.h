// The storage engine's state, in one struct.
//
// The program has one engine (Engine()); a test starts from a fresh one with
// ResetStorageEngine() (storage/engine.h). The parts:
//   - the use clock that stamps open files and pool slots alike;
//   - file names, interned: each name gets a small id once, so the pool keys
//     its pages by (id, page) without comparing strings;
//   - the table of open files, most recently opened first;
//   - the page pool: its slots, the least-recently-used order and, per
//     file, its slots by page number, the list of its slots, the list of
//     its changed slots and its generation; and the state of the rollback
//     journal of the card file's files, whose write guard is a part of the
//     pool (write_guard.h);
//   - the record-number caches of the index files (index_cache.h).
// Only the engine's own modules include this header.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_file.h"
#include "platform/mapped_file.h"
#include "storage/internal/index_cache.h"
#include "storage/internal/journal_state.h"
#include "storage/internal/page_map.h"
#include "storage/text_file.h"

namespace storage {

inline constexpr int kPageSize = 512;

class FileNames {
 public:
  std::uint32_t Intern(const std::string& name);
  const std::string& Name(std::uint32_t id) const { return names_[id]; }
  // The 16-bit sum of the name's character codes, which picks its pages' chains.
  std::uint16_t CharSum(std::uint32_t id) const { return sums_[id]; }
  std::size_t size() const { return names_.size(); }

 private:
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<std::string> names_;
  std::vector<std::uint16_t> sums_;
  // The ids of the names used last, newest first: operations alternate
  // between a few files (a data file and an index, a list's spill file).
  static constexpr std::size_t kRecent = 4;
  std::array<std::uint32_t, kRecent> recent_{};
  std::size_t recent_count_ = 0;
};

struct OpenFileEntry {
  std::string name;
  std::uint64_t stamp = 0;
  bool page_file = true;
  std::uint16_t record_size = kPageSize;
  platform::DosFile file;               // a page file's handle
  std::shared_ptr<TextFileState> text;  // a text file's shared state
};

struct OpenFileTable {
  std::list<OpenFileEntry> entries;  // most recently opened first
  int limit = 1;
  // Text handles whose files were closed to make room; they open again on
  // their next use unless CloseFile of their name comes first.
  std::vector<std::weak_ptr<TextFileState>> parked;
  // Page files opened for reading only (SetReadOnlyFiles).
  std::vector<std::string> read_only;
};

// A slot's page bytes live apart from the slot, so that moving a run of
// pages up a file can hand the bytes from slot to slot without copying them.
struct PageBuffer {
  alignas(16) std::uint8_t bytes[kPageSize];
};

struct PoolSlot {
  std::uint32_t file = 0;
  std::int32_t page = 0;
  bool changed = false;
  bool linked = false;
  std::uint32_t id = 0;  // its place in the slab
  std::uint64_t stamp = 0;
  // The slot's hash chain, (page + name's char sum) mod 199, and when it was
  // linked in: a chain runs from the newest slot to the oldest.
  std::uint16_t chain = 0;
  std::uint64_t linked_at = 0;
  PoolSlot* file_prev = nullptr;  // all slots of the file
  PoolSlot* file_next = nullptr;
  PoolSlot* changed_prev = nullptr;  // the file's changed slots
  PoolSlot* changed_next = nullptr;
  std::unique_ptr<PageBuffer> buffer;

  std::uint8_t* data() { return buffer->bytes; }
};

// A file's slots by page number, 256 pages to a chunk; a chunk goes when its
// last slot does.
inline constexpr int kChunkShift = 8;
inline constexpr std::int32_t kChunkPages = std::int32_t{1} << kChunkShift;
// Page numbers from here on (only a damaged file names them) are found
// through the pool's hash table instead.
inline constexpr std::int32_t kDirectPages = std::int32_t{1} << 22;

struct PageChunk {
  std::array<PoolSlot*, kChunkPages> slots{};
  int used = 0;
};

struct Touched {
  PoolSlot* slot;
  std::uint64_t stamp;
};

struct PoolFile {
  std::vector<std::unique_ptr<PageChunk>> chunks;  // pages below kDirectPages
  PoolSlot* slots = nullptr;                       // this file's slots, in no particular order
  PoolSlot* changed = nullptr;                     // its changed slots, in no particular order
  bool listed = false;                             // in the pool's list of files with changes
  bool scratch = false;                            // MarkScratchFile (page_pool.h)
  std::int64_t page_bound = 0;                     // above every page number this file has in the pool
  // Raised whenever the file's contents may change other than by page
  // writes: changed pages dropped unwritten, the file deleted, created or
  // truncated. What is kept in memory about a file's contents holds only
  // while the generation it was made at lasts.
  std::uint64_t generation = 0;
  // FileContentStamp (page_pool.h); 0 once the contents may have changed,
  // until a new stamp is asked for.
  std::uint64_t content_stamp = 0;
  // Writes to the disk that moves of pages up the file still owe
  // (ShiftPagesInPool): the highest page of each move, by page number, with
  // its bytes as the move left them. Each page's slot is in the pool and
  // changed while its write is owed; one written to the disk is paid by that.
  std::map<std::int32_t, std::unique_ptr<PageBuffer>> owed;
  // While it owes writes: the whole pages the file has on the disk (taken
  // when the first is owed, raised by the pool's writes), and the pages it
  // has once they are made (above every page owed since the first).
  std::int64_t disk_pages = 0;
  std::int64_t owed_end = 0;
  // Whether the rollback journal protected the file when its first write
  // was owed: such writes are made through the journal, and not at all once
  // it refuses them (a halt) or protects the file no longer (its end).
  bool owed_in_journal = false;
};

// A file held in memory for a batch (FileHold, page_pool.h): its pages from
// `base` to its end (the whole file while base is 0) in one array with a
// gap where the last insertion was, so that the pages above it (a data
// file's tables, an index's bitmap) move up the file without being moved in
// memory. Held page p lies at i = p - base below gap_at and at i + gap_size
// from there on. The pages below base are the pool's, as for a file not
// held.
struct HeldPage {
  std::unique_ptr<PageBuffer> bytes;
  bool changed = false;
};

struct HeldFile {
  std::uint32_t file = 0;
  std::size_t base = 0;
  std::vector<HeldPage> pages;
  std::size_t gap_at = 0;
  std::size_t gap_size = 0;
  // Every page from here on is changed (a move up changes all it moves).
  std::size_t changed_from = static_cast<std::size_t>(-1);
  // Where the last move up began (0: none yet): the moved pages, and those
  // just below them, are the ones a batch goes on using.
  std::size_t moved_at = 0;
  // Started by a move itself (StartMoveHold, pool_held.h) rather than by a
  // FileHold: it keeps the file's length on the disk as the moves would and
  // gives way to a FileHold.
  bool by_move = false;

  std::size_t size() const { return base + pages.size() - gap_size; }
  // REQUIRES for at: base <= p < size().
  HeldPage& at(std::size_t p) {
    const std::size_t i = p - base;
    return pages[i < gap_at ? i : i + gap_size];
  }
  bool Changed(std::size_t p) { return p >= base && (p >= changed_from || at(p).changed); }
};

// A whole file's bytes for the walks of a SequentialReads scope, mapped from
// the system's file cache (or, where it will not map them, read in one
// call): pages the pool does not hold are served from it without entering
// the pool. It lasts while the file's disk bytes do (no write by the pool,
// the same generation) and while a scope is open.
struct ScanCopy {
  std::uint32_t file = 0;
  std::uint64_t generation = 0;
  int misses = 0;        // pool misses so far; a copy is made after a few
  bool refused = false;  // larger than the batch limit, or not whole pages
  bool whole = false;    // the walk reads the whole file (WalkWholeFile)
  std::vector<std::uint8_t> bytes;
  platform::MappedFile map;

  bool made() const { return map.data() != nullptr || !bytes.empty(); }
  const std::uint8_t* data() const { return map.data() != nullptr ? map.data() : bytes.data(); }
  std::size_t size() const { return map.data() != nullptr ? map.size() : bytes.size(); }
};

struct PoolStats {
  std::uint64_t disk_reads = 0;
  std::uint64_t disk_writes = 0;
};

struct PagePoolState {
  PageMap map;
  std::vector<std::unique_ptr<PoolSlot>> slab;  // every slot the pool owns, by id
  std::vector<std::uint32_t> free_ids;          // ids whose slot was given back
  std::vector<PoolSlot*> spare;                 // owned but not in use
  // Every touch of a slot in stamp order, oldest first from touches_front.
  // A slot's latest touch is the one entry that counts (it carries the
  // slot's stamp); since stamps only grow, the first entry that counts
  // belongs to the slot with the smallest stamp, the one to replace.
  // Appending costs less than moving the slot in a list.
  std::vector<Touched> touches;
  std::size_t touches_front = 0;
  std::vector<PoolFile> files;  // by file id
  // Files that had a changed slot since the last full flush (each once),
  // so a flush looks at changed slots only.
  std::vector<std::uint32_t> changed_files;
  std::uint16_t count = 0;
  std::uint16_t limit = 256;
  bool write_through = false;
  bool shift_in_pool = true;  // ShiftPagesInPool may serve (tests turn it off)
  int read_ahead = 0;         // open SequentialReads scopes (pool_access.h)
  bool batching = true;       // SetBatching (page_pool.h)
  // The files held: by a FileHold (at most one, and then no other) or by
  // moves of their tables (StartMoveHold, pool_held.h).
  std::vector<std::unique_ptr<HeldFile>> holds;
  std::vector<ScanCopy> scans;           // while SequentialReads scopes are open
  std::size_t batch_limit = 0;           // SetBatchLimit (page_pool.h)
  std::vector<std::uint8_t> read_block;  // the bytes of the last read ahead
  std::uint64_t link_counter = 0;
  PoolStats stats;
  // Calls that may load, write, move or drop a page, counted in checked
  // builds: a lent page is valid while the count stays (lent_page.h). And
  // the count, file and page at the last EditPage, which PageEdited checks.
  std::uint64_t page_calls = 0;
  std::uint64_t edit_calls = 0;
  std::uint32_t edit_file = 0;
  std::int32_t edit_page = 0;
  JournalState journal;  // the journal's write guard (write_guard.h)
};

struct StorageEngine {
  StorageEngine() = default;
  ~StorageEngine();  // no longer the program's engine (Engine() makes a new one)
  StorageEngine(const StorageEngine&) = delete;
  StorageEngine& operator=(const StorageEngine&) = delete;

  std::uint64_t use_clock = 0;
  FileNames names;
  OpenFileTable files;
  PagePoolState pool;
  std::minstd_rand random;
  std::string spill_directory;
  std::size_t presence_map_limit = std::size_t{1} << 24;
  IndexCaches index_caches;
  // The index whose batch (InsertKeys) is asking for its next pair, which no
  // tree may use meanwhile; -1 when none (set in checked builds only).
  std::int64_t index_in_batch = -1;
};

// The program's engine, made on first use.
extern StorageEngine* g_engine;
StorageEngine& CreateEngine();
inline StorageEngine& Engine() { return g_engine ? *g_engine : CreateEngine(); }
// False once the engine has been destroyed at the program's end, when
// Engine() must not be called any more.
inline bool EngineExists() { return g_engine != nullptr; }

inline std::uint64_t FileGeneration(std::uint32_t file) {
  const std::vector<PoolFile>& files = Engine().pool.files;
  return file < files.size() ? files[file].generation : 0;
}

inline void RaiseFileGeneration(std::uint32_t file) {
  std::vector<PoolFile>& files = Engine().pool.files;
  if (files.size() <= file) files.resize(file + 1);
  ++files[file].generation;
  files[file].content_stamp = 0;
}

// The file's contents may have changed: its content stamp is dropped.
inline void ContentChanged(std::uint32_t file) {
  std::vector<PoolFile>& files = Engine().pool.files;
  if (file < files.size()) files[file].content_stamp = 0;
}

inline void RaiseFileGeneration(const std::string& name) { RaiseFileGeneration(Engine().names.Intern(name)); }

// Advances the use clock and returns its new value.
inline std::uint64_t NextStamp() { return ++Engine().use_clock; }

}  // namespace storage
