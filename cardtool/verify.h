// The invariants cardtool verify checks, one function per kind of file.
// Each adds one line per fault it finds.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cardtool/page_reader.h"

namespace cardtool {

using Faults = std::vector<std::string>;

// Key order, sibling links, separators, first and last leaf, node counts and
// the bitmap against the nodes in use.
void VerifyIndexFile(PageReader& reader, const PageBytes& page0, Faults& faults);
// The parameter record, the bitmap against the records written, and where
// records lie against the bitmap.
void VerifyFixedFile(PageReader& reader, const PageBytes& page0, Faults& faults);
// Directory entries inside the data area, the free-space table sorted and
// merged, records and gaps covering the data area without overlaps.
void VerifyVarFile(PageReader& reader, const PageBytes& page0, Faults& faults);

// The file checks of each file, one line per file that holds (" ok") or per
// fault; 1 when any failed. Takes no lock: the caller holds the card file's.
int VerifyFiles(std::span<const std::string> names, std::ostream& out,
                platform::FileGuard guard = platform::FileGuard::kNone);

// "a..b" or "a" for a run of numbers.
std::string RunText(std::int64_t first, std::int64_t last);

}  // namespace cardtool
