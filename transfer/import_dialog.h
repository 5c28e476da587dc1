// The import of the menu (Utilities / Import): the dialog around the import
// core (import_run.h) that asks for the file, tells a file written by the
// export from one whose columns the user maps to card fields, and lists
// every card as it is stored. A vCard file (its first line that is not
// empty is BEGIN:VCARD) is read as one, without the questions of a
// comma-delimited file. A comma-delimited file whose first line names its
// columns (import_columns.h) has "N" as the answer to start with, and the
// mapping screens open at what the names say, for the user to check; that
// first line is no card either way. The summary says, when anything was,
// how many cards were skipped, fields cut, characters stored as "?" and
// items left out.
//
// The file name is taken as typed, blanks removed: letter case counts, as it
// does for every name on Linux. A name that starts with A: or B: is a name
// on that drive's folder (platform/drives.h). A name that is not there, or
// names a drive without a folder, is "not found"; a folder, a device or a
// file that cannot be opened for reading is refused as one that cannot be
// read, so no import ever waits on a pipe or reads a device without end.
//
// The import writes CARD.DAT only. The menu entry writes every buffered
// page and closes every file afterwards and, when the import asks for it,
// rebuilds the indexes, which brings the new cards into the browse list.
#pragma once

#include <memory>
#include <string_view>

#include "cardfile/held_keys.h"

namespace transfer {

inline constexpr std::string_view kFileUnreadableText = "That file cannot be read!";

// The whole dialog and conversion. Returns the rebuild-after-import flag:
// true when cards were added and no line stopped the import. The keys the
// import made of the cards it stored, when it kept them, go to `made_keys`
// for that rebuild (null: they are let go).
[[nodiscard]] bool ImportCards(std::shared_ptr<cardfile::HeldKeys>* made_keys = nullptr);

}  // namespace transfer
