// The card store: the operations that read and change the card file, keeping
// CARD.DAT and its fourteen indexes in step. A card's record and its index
// entries are always written or removed together, under its record number.
//
// The store also keeps the program-wide card state: the `Card` being shown
// or edited, the old-card copy (the card as read before an edit, so its old
// keys can be removed), the card buffer for a packed card, `CurrentRecNo`,
// and the record lists the browser walks: the browse list (every card in
// LNAME.NDX order), the search list (the last search's result), the zoom
// list and two work lists. Every file failure ends in the storage engine's
// I/O error report.
//
// Besides the card on screen, the store reads, stores and indexes any Card
// the caller holds (the import's and the export's record, the rebuild's and
// cardtool's cards), so nothing else packs cards or borrows `CurrentRecNo`.
//
// Record number 0 names no card. The engine treats it as "every entry of the
// key" when deleting keys, so an operation on card 0 would strip the index
// entries of other cards: ChangeCard, DeleteCard and SetCardTag refuse it
// (they do nothing and return false). A number that CARD.DAT does not hold
// comes only from a damaged index: ChangeCard and SetCardTag report it
// through the I/O error report before they touch any file, instead of
// making that card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"
#include "storage/journal.h"
#include "storage/record_list.h"

namespace cardfile {

// Where each card stands in LNAME.NDX's order, kept while the index's
// contents stay (storage::FileContentStamp): SortByLastName then sorts a
// list by these positions instead of walking the whole index.
struct LastNameOrder {
  std::uint64_t stamp = 0;             // the index's stamp it was made at; 0: none
  bool kept = false;                   // false: the index cannot be kept so
  std::vector<std::int32_t> records;   // the index's record numbers in its order
  std::vector<std::int32_t> position;  // by record number: 1 + its place in `records`, 0 absent
};

struct CardStore {
  Card card;      // `Card`
  Card old_card;  // the old-card copy
  std::array<std::uint8_t, kCardBufferSize> card_buffer{};
  std::int32_t CurrentRecNo = 0;

  storage::RecordList browse_list;
  storage::RecordList search_list;
  storage::RecordList zoom_list;
  storage::RecordList work_a;
  storage::RecordList work_b;
  LastNameOrder last_name_order;
};

// The program-wide card state.
CardStore& Store();
// A fresh state; the lists' spill files are deleted (for tests, and for
// cardtool after an I/O error report).
void ResetCardStore();

// ---- Never losing a card ----------------------------------------------------
//
// The card file's sixteen files (CARD.DAT, NOTEPAD.DAT and the fourteen
// indexes), and beside them the cards' UIDs (CARDUID.DAT, card_uids.h) and
// the sync's state (CARDSYNC.DAT, sync/card_file_cards.h), are protected by
// a journal beside them, CARD.JNL (storage/journal.h): whatever happens, the
// next start finds them exactly as they were at the last completed save. The
// journal is there while the card file is open for changes and goes when it
// is closed. Only one process may change them at a time; the callers hold
// the card file's lock (platform/file_lock.h) while they use it.

inline constexpr std::string_view kJournalBareName = "CARD.JNL";

// The full names of the sixteen files and of the journal.
std::vector<std::string> CardFileParts();
std::string JournalFileName();
// The files the journal protects: the sixteen, then CARDUID.DAT, then the
// sync's state CARDSYNC.DAT (there only once a sync made it). (A journal an
// earlier version left for fewer of them rolls those back.)
std::vector<std::string> JournalFileParts();

// Puts back what a crash left: the card file as it was at its last save.
storage::Recovery RecoverCardFile();
// RecoverCardFile, then the journal protects every change until
// CloseCardFile (or LeaveCardFile).
void StartCardJournal();

// StartCardJournal, then creates every missing file of the card file
// (CARD.DAT, NOTEPAD.DAT, then the fourteen indexes in their creation
// order); existing files are left alone. Then the UIDs: CARDUID.DAT is
// made when it is missing or damaged (OpenCardUids). Files it made are
// saved at once.
void OpenCardFile();

// Sizes the page pool from the largest free block of memory: at most 100000
// bytes gives 2 pages with write-through, otherwise (block - 50000) div 512
// pages with deferred writing.
void SetUpCardStore();
// The memory one batch may hold (storage::SetBatchLimit: a file held for the
// import or for filling an index, a walk's copy of an index or of CARD.DAT,
// the rebuild's keys and in-memory index builds): 1/kBatchShareFraction of
// the memory the machine has available (platform::AvailableMemory), at most
// kBatchShareCap, and never less than 1/kBatchShareDivisor of the figure the
// pool is sized by, (block - 50000) bytes; nothing with at most 100000
// bytes. Beyond the share a batch pages through the pool. Set by
// OpenCardFile and SetUpCardStore.
inline constexpr std::uint32_t kBatchShareDivisor = 2;
inline constexpr std::uint32_t kBatchShareFraction = 4;
inline constexpr std::uint64_t kBatchShareCap = std::uint64_t{2} << 30;
// The share for a largest free block and the available memory (-1: not known).
std::size_t BatchShareFor(std::uint32_t block, std::int64_t available);
void SetBatchShare();

// The browse list := every record number of LNAME.NDX in key order.
void BuildBrowseList();

// `result` := the numbers of `list` in browse (last-name) order. The first
// sort after LNAME.NDX changed walks the index and keeps every card's place
// in it (within the presence-map limit; an index holding a number below 1
// or a number twice keeps none); the next ones, while the index stays as it
// is, sort by those places.
void SortByLastName(const storage::RecordList& list, storage::RecordList& result);

// `list` := every tagged card (TAG.NDX key "1"), in index order.
void FindTagged(storage::RecordList& list);

// `Card` := card `record`. For a record that does not exist the card receives
// whatever the card buffer held before (the buffer is not changed then).
void ReadCard(std::int32_t record);

// Stores `Card` as a new, untagged card under the lowest free number with a
// new UID, enters it in all fourteen indexes, makes it `CurrentRecNo` and
// rebuilds the browse list. Returns its number.
std::int32_t AddCard();

// Stores the edited `Card` over card `CurrentRecNo`, moving its keys in the
// thirteen indexes other than TAG.NDX from the old-card copy's values to the
// new ones; the card keeps its UID. Refused when `CurrentRecNo` is 0.
bool ChangeCard();

// Removes card `record` (whose fields are in `Card`) from CARD.DAT and all
// fourteen indexes; its UID goes with it. Refused for 0.
bool DeleteCard(std::int32_t record);

// Sets the tag of card `record` (whose fields are in `Card`) to "1" or "0",
// moving its TAG.NDX entry, and rewrites its record. Refused for 0.
bool SetCardTag(std::int32_t record, std::string_view tag);

// Writes every changed page: a save point. A save that fails ends in the I/O
// error report (after which the next start finds the last completed save).
void SaveToDisk();
// The same save, for the browser: a failure comes back instead (why in
// words: screen/save_failure.h). The changes then stay in memory and the
// card file as it was at its last save; a later save writes them anew.
[[nodiscard]] storage::SaveFailure SaveCardFile();
// SaveCardFile, and the files then hold the save alone, as a copy of them
// (a backup) needs: the journal is emptied. A failure comes back; when the
// save itself stands the failure has `saved`.
[[nodiscard]] storage::SaveFailure SaveCardFileForCopy();

// ---- Cards other than the one on screen ------------------------------------

// `card` := card `record`, read into a card cleared to zero bytes; a record
// that does not exist leaves it so.
void LoadCard(std::int32_t record, Card& card);
// Stores `card` as a new record of CARD.DAT under the lowest free number,
// with a new UID, and enters no index key (the import; the rebuild enters
// them). Its number.
std::int32_t StoreCardRecord(const Card& card);
// The same for a card already packed (PackCard). With a `uid` (an imported
// vCard's) the card takes that one when no other card holds it
// (SetCardUid), a new one otherwise.
std::int32_t StorePackedCard(std::span<const std::uint8_t> packed, std::string_view uid = {});
// Enters the card's key in one index under `record`.
void InsertCardKey(CardIndex index, std::int32_t record, const Card& card);
// The card's key in one index: its key field's stored bytes.
std::span<const std::uint8_t> CardKey(const Card& card, CardIndex index);

// Writes every changed page (a save point, unless a step is open), forgets
// CARD.DAT's pages, clears the five lists, and ends the journal's
// protection, its saves in the files and the journal deleted. A failure ends
// in the I/O error report, the card file then left (LeaveCardFile) unless
// the save stands.
void CloseCardFile();
// CloseCardFile for the browser: a failed save comes back with the card file
// still open and its changes kept, to save again or to leave. A failure that
// has `saved` closed it: the save stands, the journal stays for the next
// start to play into the files.
[[nodiscard]] storage::SaveFailure TryCloseCardFile();
// Ends the journal's protection without saving, forgetting every changed
// page of the card file's and clearing the five lists: the next start finds
// the card file as it was at its last completed save.
void LeaveCardFile();

}  // namespace cardfile
