// The UIDs of the cards: the name by which other address books and a
// CardDAV server know a card (the vCard UID property). A card keeps its UID
// from the moment it is stored until it is deleted, through every edit; a
// new card gets a new one, also when it takes the record number of a card
// deleted before it; an imported vCard keeps the UID it came with.
//
// The UIDs live in a file of our own beside the sixteen files, CARDUID.DAT
// (file-name table entry CardUid), whose bytes the sixteen never depend on:
//
//   a variable-length data file (storage/var_file.h); record n holds the UID
//   of card n as UTF-8 text of 1 to kMaxUidLength bytes, none of them a
//   control character. No record n: card n has no UID (yet).
//
// The card store keeps it in step on every add, change and delete (card
// n's record is written or removed with card n), and the journal protects
// it with the sixteen (JournalFileParts in card_store.h), so a save keeps
// both and a crash rolls both back. OpenCardFile makes it when it is
// missing and makes it anew when its structure is damaged, every card then
// getting a new UID. Other programs that change CARD.DAT (the original
// program, a copy of CARD.BAK put back) leave it out of step: CheckCardUids
// brings it back (every card a UID, no UID without its card, no UID twice);
// the vCard export runs it before it writes, and so should every other
// user of the UIDs that must see all of them.
//
// New UIDs are "urn:uuid:" and a random (version 4) UUID in small letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cardfile {

inline constexpr std::size_t kMaxUidLength = 255;

// ---- Reading ----------------------------------------------------------------

// The UID of card `record`; "" when it has none (or only text that is no
// UID, which CheckCardUids replaces).
std::string CardUid(std::int32_t record);
// The card whose UID is `uid`; 0 when no card has it. The first call after
// the file changed behind the store reads every UID once.
std::int32_t RecordOfUid(std::string_view uid);

// ---- Changing ---------------------------------------------------------------

// A UID no card has had: "urn:uuid:" and a random UUID.
std::string NewCardUid();
// True when `uid` can be a card's UID: 1 to kMaxUidLength bytes of valid
// UTF-8 without a control character (below 32, or 127).
bool IsCardUid(std::string_view uid);

// Card `record` gets `uid` (an imported vCard's) in place of the one it
// has. False, changing nothing, when `uid` is no UID or another card holds
// it. REQUIRES: card `record` exists.
bool SetCardUid(std::int32_t record, std::string_view uid);

// The card store's part (AddCard, StoreCardRecord, StorePackedCard): a new
// card gets a new UID.
void GiveNewCardUid(std::int32_t record);
// ChangeCard: the card keeps its UID (one that had none gets one).
void KeepCardUid(std::int32_t record);
// DeleteCard: the UID goes with its card.
void DropCardUid(std::int32_t record);

// While a UidBatch lives, the UIDs of new cards (GiveNewCardUid,
// SetCardUid) wait in memory and go into the file together at End, the
// file held in memory meanwhile (storage::FileHold), so that an import of
// many cards does not move the file's tables once for every card; CardUid
// and RecordOfUid know them already. An import makes one while it stores its
// cards and ends it before it writes every buffered page. Without End (an
// error report unwinding) the waiting UIDs are forgotten with the cards the
// roll-back takes. One at a time.
class UidBatch {
 public:
  UidBatch();
  ~UidBatch();
  UidBatch(const UidBatch&) = delete;
  UidBatch& operator=(const UidBatch&) = delete;
  // Writes the waiting UIDs.
  // REQUIRES: no file is held (storage::FileHold).
  void End();
};

// ---- The file as a whole ------------------------------------------------------

// OpenCardFile's part: makes CARDUID.DAT when it is missing, or anew when
// its structure is damaged, with a new UID for every card of CARD.DAT. True
// when it made the file.
bool OpenCardUids();

// Brings the UIDs in step with CARD.DAT: a UID without its card goes, a
// card without a UID, or with one an earlier card holds, gets a new one.
// The number of UIDs given or dropped.
std::int32_t CheckCardUids();
// True when `name` is a variable-length data file whose parameter record,
// directory and free-space table the engine can work with, so that no use
// of it ends in the I/O error report (the check by which OpenCardUids finds
// CARDUID.DAT damaged; other files of our own use it too). Reads the disk.
bool LooksLikeSoundVarFile(const std::string& name);

// True when CheckCardUids would change nothing (and CARDUID.DAT is there
// and sound): a reader of the card file may then use the UIDs as they are.
// Writes nothing.
bool CardUidsInStep();

// For tests and byte comparisons: the UIDs made from now on come from a
// generator seeded with `seed` instead of the system's random numbers.
void SeedCardUids(std::uint64_t seed);

// Forgets what the store keeps in memory about the file (ResetCardStore).
void ForgetCardUids();

}  // namespace cardfile
