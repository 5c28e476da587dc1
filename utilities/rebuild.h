// The index rebuild: all fourteen index files made again from the cards in
// CARD.DAT, then the browse list.
//
// CARD.DAT is only read and NOTEPAD.DAT is not touched. Every card gets one
// key in every index, an empty field giving the empty key; free record
// numbers get none. The indexes are created in kRebuildCreateOrder and filled
// one after another in kRebuildFillOrder, each with the cards in record
// order. CARD.DAT is read once, the fourteen keys of every card kept in
// memory (cardfile::HeldKeys), when they fit into one batch's share of
// memory (storage::BatchLimit(), half the figure the card store sizes the
// pool by). After an import the cards it stored need not be read again: it
// hands over the keys it made from them as it stored them.
// Beyond that share each card is read afresh for each index. The index
// being filled is held in memory within the same share: made in memory from
// the held keys (storage::IndexBuild) and written in runs of pages, or held
// by the pool (storage::FileHold) while the cards are read afresh; one that
// outgrows the share is paged by the pool from there on. Each index is
// written and its pages let go once it is filled. So the held keys and the
// held index take at most the pool-sizing figure together, the pool's own
// limit bounding the rest.
//
// The rebuild is one step of the card file (storage/journal.h): the old
// indexes are set aside, not destroyed, and its flushes save nothing, so a
// failure or a crash before its end leaves the old indexes (the next start
// rolls back to the last save); its end is a save point unless it runs
// inside a larger step (an import).
//
// The rebuild draws nothing: its window belongs to the caller, who is told
// what to show on the window's two progress lines through the callback.
// `CurrentRecNo` is not touched; `Card` holds the last card read (the
// card file's last card).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace cardfile {
class HeldKeys;
}  // namespace cardfile

namespace utilities {

// What the progress lines show.
enum class RebuildStep : std::uint8_t {
  kClearFileLine,    // clear row 12 from column 21 to 59
  kFileLine,         // centre `text` on row 12: "File n of 14  LNAME.NDX"
  kRecordLine,       // centre `text` on row 13: "Working on Rec #: r"
  kClearRecordLine,  // clear row 13 from column 21 to 59
};

struct RebuildEvent {
  RebuildStep step;
  int file_number = 0;      // 1..14 in the fill order
  std::int32_t record = 0;  // for kRecordLine
  std::string_view text;    // empty for the clears
};

using RebuildProgress = std::function<void(const RebuildEvent& event)>;

// `made_keys`: the keys an import made of the cards it stored (taken, and
// used only when they name the last records of CARD.DAT, those cards; the
// others are read as ever). The files, the progress and the Card in memory
// are the same with them and without.
void RebuildIndexes(const RebuildProgress& progress = {}, cardfile::HeldKeys* made_keys = nullptr);

// The held keys' share of memory (the batch limit), and the bytes the last
// rebuild held (0 when it read the cards afresh for each index).
std::size_t RebuildKeyShare();
std::size_t LastRebuildHeldKeyBytes();

}  // namespace utilities
