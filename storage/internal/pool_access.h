// Page access by file id, for the engine's own modules.
//
// An operation looks its file's name up once (PoolFileId) and then reaches
// pages by id, so the pool does not compare names page by page. Each call
// behaves as the named page operation of page_pool.h with that file's name.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "storage/lent_page.h"

namespace storage {

using FileNameId = std::uint32_t;

FileNameId PoolFileId(const std::string& name);

void ReadPageOf(FileNameId file, std::int32_t page, std::span<std::uint8_t, 512> out);
void WritePageOf(FileNameId file, std::int32_t page, std::span<const std::uint8_t, 512> in);
// Pages lent where they lie (lent_page.h) are valid until the next call here
// or in page_pool.h that may load, write, move or drop a page: a read, a
// write, a flush, a drop, a move, the payment of owed writes, a new pool
// size, a hold's start or end, a walk's end. Questions that load nothing
// (PageExists, PageInPool, PageChanged, FilePageBound, the counts and
// settings) leave them valid. Debug and sanitizer builds check every use.

// The page's bytes where they lie in the pool, loaded and stamped as by
// ReadPage.
LentPage PeekPage(FileNameId file, std::int32_t page);
// The page's bytes when a slot of the pool holds it, else null; nothing is
// loaded or stamped.
LentPage PageInPoolOf(FileNameId file, std::int32_t page);
bool PageExistsOf(FileNameId file, std::int32_t page);
// The page's bytes when a slot of the pool, a hold or a walk's copy of its
// file holds them, else null; nothing is loaded or stamped. For hints: the
// pages a walk will come to, asked for before it reads them.
LentPage PageAtHand(FileNameId file, std::int32_t page);
// In a walk (SequentialReads) that reads the file whole: its copy is made at
// the first page the pool lacks rather than after a few, all its pages
// present at once. In one that reads a part of it (a run of keys): none is
// made, the pages coming into the pool as they are read.
void WalkWholeFile(FileNameId file);
void WalkPartOfFile(FileNameId file);
// A change made where the page lies: EditPage lends its bytes (loaded and
// stamped as by ReadPage), PageEdited counts the change as a write of the
// whole page. REQUIRES: no other call into the pool between the two
// (checked as a lent page's use is).
std::uint8_t* EditPage(FileNameId file, std::int32_t page);
void PageEdited(FileNameId file, std::int32_t page);
// ReadPage, a change of `bytes` at `offset`, WritePage: in one step.
void PatchPage(FileNameId file, std::int32_t page, std::size_t offset, std::span<const std::uint8_t> bytes);

// ShiftPages' loop (page_file.h) done inside the pool, when every page of the
// run is in the pool, write-through is off and the new pages above the run
// take slots without replacing any: the bytes move from slot to slot instead
// of being copied twice per page, and every page, byte, stamp, order of use,
// changed flag and disk write comes out as the loop leaves them (with
// `may_owe`, the highest new page's write may be owed, as below). Returns
// false, having done nothing, when it cannot serve. REQUIRES: count >= 1.
bool ShiftPagesInPool(FileNameId file, std::int32_t first, std::int32_t last, std::int32_t count,
                      bool may_owe);
// Off: ShiftPages always takes its loop (for tests comparing the two).
void SetShiftInPool(bool on);
// A move's write of the highest new page to the disk may be owed instead of
// made (the page stays changed; a flush or a replacement writes it). It is
// made before anything reads the file's disk beyond what it holds or lets
// one of its pages go unwritten: a page not in the pool at or past the
// disk's end, a walk's copy of the whole file, a page dropped, its pages
// written whole, a hold, the file made anew, the engine reset. Its length is
// told as the disk will have it. For a file the rollback journal protects
// the write goes through the journal when it is made, as it would have at
// once; after a halt of the journal it is never made, and a roll-back
// forgets it (DiscardOwedWrites). These make the file's (or every file's)
// owed writes at once.
void PayOwedWrites(FileNameId file);
void PayAllOwedWrites();
// For the journal's roll-back: the file's owed writes belong to the changes
// being undone and are forgotten unmade, before its pages are dropped.
void DiscardOwedWrites(FileNameId file);
// For ShiftPages' loop: whether the file's write may be owed (it is not
// held, write-through is off, the journal has not halted writing to it),
// and the write of the page just written into the pool owed.
bool CanOweWrite(FileNameId file);
void OweWrite(FileNameId file, std::int32_t page);

// Writes pages 0 .. count - 1 of the file to the disk, each first cleared
// with the rollback journal, as a flush of them as changed pages would; the
// pool's copies of them are let go first. `run(p)` gives the bytes of page
// p and of as many pages after it as lie next to them in memory (a
// multiple of 512 bytes). A move's hold of the file (pool_held.h) is handed
// back first. REQUIRES: no FileHold holds the file.
void WritePagesToDisk(FileNameId file, std::int32_t count,
                      const std::function<std::span<const std::uint8_t>(std::int32_t page)>& run);

}  // namespace storage
