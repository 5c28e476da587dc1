// The export without its dialog: the export list and the writing of its
// lines.
//
// The export list is the intersection of an order list (every entry of the
// chosen index, in key order) with a tag list (from TAG.NDX), so it holds the
// chosen cards in the chosen order. The dialog calls, with its windows
// between them:
//   StartExport()        writes all buffered pages ("Please Wait a Moment.");
//   LocateExportCards()  the tag list ("Locating Cards");
//   SortExportCards()    the order list and the export list ("Sorting Cards");
//   an empty export list means "There are no Cards to Export!";
//   WriteExportLines()   one line per card of the list;
//   ClearExportLists()   at the end (lists that go out of scope clear
//                        themselves).
// ExportBatch() runs them one after another for the command line.
//
// Cards are read into an import record, never into the card the browser
// shows. The export reads the card file and writes only through the sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cardfile/card.h"
#include "storage/record_list.h"
#include "storage/text_file.h"
#include "transfer/export_line.h"

namespace transfer {

inline constexpr std::string_view kNoCardsToExportText = "There are no Cards to Export!";

// The choice prompt's answers.
enum class ExportChoice : std::uint8_t {
  kAllCards = 1,
  kTaggedCards = 2,
};

// The order list's entries, numbered as the list shows them.
enum class ExportOrder : std::uint8_t {
  kLastName = 1,
  kCompany = 2,
  kCity = 3,
  kState = 4,
  kZipCode = 5,
  kCode = 6,
  kNote = 7,
};

struct ExportLists {
  storage::RecordList tag_list;
  storage::RecordList order_list;
  storage::RecordList export_list;
};

// Receives each export line, CR LF included.
using ExportSink = std::function<void(std::string_view line)>;
// Writes the lines to a text file made with RewriteTextFile.
ExportSink SinkTo(storage::TextFile& file);

void StartExport();

// tag list := TAG.NDX entries with key "1" less-or-equal (all cards, since
// every tag is "0" or "1") or equal (the tagged cards).
void LocateExportCards(ExportChoice choice, ExportLists& lists);
// order list := every entry of the order's index; export list := the order
// list's cards that are in the tag list, in index order.
void SortExportCards(ExportOrder order, ExportLists& lists);
// One line per card of the export list, in its order; the number of lines.
std::int32_t WriteExportLines(ExportLists& lists, const ExportSink& sink);

// The text of one card (card `record`) in an export file.
using ExportFormat = std::function<std::string(std::int32_t record, const cardfile::Card& card)>;
// The export's line in code page 437 or UTF-8; the vCard of the card with
// its UID (run cardfile::CheckCardUids before, so every card has one).
ExportFormat LineFormat(ExportText text = ExportText::kCp437);
ExportFormat VCardFormat();
// Each card of the export list in `format` (the vCard export), in its order;
// the number of cards.
std::int32_t WriteExportCards(ExportLists& lists, const ExportFormat& format, const ExportSink& sink);
// Clears the three lists (and deletes their spill files).
void ClearExportLists(ExportLists& lists);

// All of the above: the number of lines written, 0 (and nothing given to
// the sink) when no card was chosen.
std::int32_t ExportBatch(ExportChoice choice, ExportOrder order, const ExportSink& sink);

}  // namespace transfer
