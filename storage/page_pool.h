// The page buffer pool.
//
// Every engine file is a page file: 512-byte pages numbered from 0, page p at
// byte 512 * p, page 0 beginning with the file's parameter record. All reading
// and writing of them goes through one pool of page slots shared by all
// files, keyed by (file name, page number). A slot not in the pool is loaded
// from its file ("ReadFromDisk"); when the pool is full the least recently
// used slot is replaced, written first if it was changed ("WriteToDisk").
// Changed pages wait in the pool until they are replaced or flushed, unless
// write-through is on, when each page write goes to the disk at once. At
// start-up the pool allows 256 slots and write-through is off.
//
// The slot replaced is the one with the smallest use stamp. Pages are
// written in chain order: every slot belongs to one of 199 chains, (page +
// the 16-bit sum of the name's character codes) mod 199, and a chain runs
// from the slot linked into it last to the one linked first. A flush of one
// file writes its changed slots in that order, chains 0 to 198; a flush of
// every file takes the files in the chain order of their first changed
// slot, each file's pages together; a smaller pool frees slots in chain
// order. Nothing scans the chains: each file keeps a table of its slots by
// page number, a queue of touches in stamp order names the slot with the
// smallest stamp, and each slot remembers its chain and when it joined it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace storage {

// Copies the page into `page` (512 bytes), loading it if it is not in the
// pool. REQUIRES: the page lies within the file or is in the pool (otherwise
// the read fails with error 100).
void ReadPage(const std::string& name, std::int32_t page_number, std::span<std::uint8_t, 512> page);
// Puts the whole page into the pool as changed (the file is not read). A page
// beyond the end of the file extends the file when it reaches the disk.
void WritePage(const std::string& name, std::int32_t page_number, std::span<const std::uint8_t, 512> page);
// True when the page is in the pool or lies within the file.
bool PageExists(const std::string& name, std::int32_t page_number);
// Forgets the page (or every page of the file) without writing it.
void DropPage(const std::string& name, std::int32_t page_number);
void DropFilePages(const std::string& name);
// Writes the changed pages of one file, or of every file (one file's writes
// following each other). At a save point that the journal commits
// (journal.h) FlushAllPages leaves the pages of scratch files (below) for a
// replacement to write.
void FlushFilePages(const std::string& name);
void FlushAllPages();
// A file whose pages need not reach the disk at a save: a record list's
// spill file, which nothing reads but through the pool and which goes with
// its list.
void MarkScratchFile(const std::string& name);
void FlushAndDropFilePages(const std::string& name);

// The slot limit (0 is ignored). A limit below the slots held writes and
// frees slots at once.
void SetPoolSize(std::uint16_t pages);
void SetWriteThrough(bool on);
bool GetWriteThrough();

// Batching: a flush writing runs of consecutive pages in one call, walks
// reading blocks of pages ahead, and the batches of the engine's callers
// (the rebuild's held keys). On at start-up; off gives the plain paged path,
// one page per system call and no batch, for tests that compare the bytes
// of the two.
void SetBatching(bool on);
bool BatchingOn();
// The bytes one batch may hold in memory: a held file, a walk's copy of a
// whole file, the rebuild's keys. 0 (the start) stands for half the pool's
// size (its page limit times 512 bytes); the card store sets it from the
// figure it sizes the pool by.
void SetBatchLimit(std::size_t bytes);
std::size_t BatchLimit();

// While one lives, reads are served as for a walk through much of a file
// (leaf chains, the cards of a data file): a page that must come from the
// disk brings the pages after it along in the same read (as many as fit into
// free slots, never replacing one), and after a few such reads of a file
// (at once for a walk of a whole index) the whole file is mapped from the
// system's file cache as one read (when it fits the batch limit together
// with the walk's other copies), its pages then served from that copy
// without entering the pool. A walk along a run of keys takes no copy.
// Only reads: a page to be changed comes into the pool as ever.
class SequentialReads {
 public:
  SequentialReads();
  ~SequentialReads();
  SequentialReads(const SequentialReads&) = delete;
  SequentialReads& operator=(const SequentialReads&) = delete;
};

// Holds one file's pages in memory for a batch of changes (the import's
// cards): read in one call, changed in memory, written by the flushes in
// runs of consecutive pages. Its tables move up the file as it grows
// without being copied. What every page operation and every flush gives is
// what the pool alone would give. A hold takes about `limit` bytes at most:
// a larger file is held from its last pages on (half the limit's worth),
// where a data file's tables lie and the file grows, the pages below being
// the pool's; a hold that outgrows the limit (KeepWithin) hands the pages
// below its last move up to the pool, but for the few just below it, and
// ends once what it keeps still takes 7/8 of the limit. One file is held at
// a time, and none while write-through is on or batching is off (then the
// hold does nothing).
class FileHold {
 public:
  FileHold(const std::string& name, std::size_t limit);
  // Without End (an error report unwinding): the changes not yet written are
  // forgotten, as writing has halted or the step around is rolled back.
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  bool held() const;
  // Keeps the hold within the limit, as above.
  void KeepWithin();
  // Ends the hold: its changed pages go into the pool as changed pages.
  void End();

 private:
  std::uint32_t file_;
  std::size_t limit_;
  bool mine_ = false;
};
// Bytes the held files' pages take (0 when none is held).
std::size_t HeldBytes();

// For tests, tools and benchmarks.
std::uint16_t PoolSlotCount();
std::uint16_t PoolLimit();
bool PageInPool(const std::string& name, std::int32_t page_number);
bool PageChanged(const std::string& name, std::int32_t page_number);
// A stamp of the file's contents as this process sees them, never 0: it
// stays while no page of the file changes (in the pool, in a hold) and the
// file does not change behind the pool (a new generation: deleted, created,
// truncated, changed pages dropped unwritten, a fresh engine). What is kept
// in memory about a file's contents holds while its stamp stays.
std::uint64_t FileContentStamp(const std::string& name);
// Reads from the disk (a read of many pages counts once) and pages written.
std::uint64_t PoolDiskReads();
std::uint64_t PoolDiskWrites();

// An upper bound on the number of pages the file has, counting pages that so
// far live only in the pool. Walks over linked pages use it to tell a loop
// from a long chain.
std::int64_t FilePageBound(const std::string& name);

}  // namespace storage
