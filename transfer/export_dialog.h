// The export of the menu (Utilities / Export): the dialog around the export
// core (export_run.h) that chooses all or the tagged cards and their order,
// asks for the file and writes it.
//
// The file name is taken as typed, blanks removed, starting as CDLDATA.TXT:
// letter case counts, as it does for every name on Linux, so the entry does
// not turn what is typed into capitals. A name that starts with A: or B: is
// a name in that drive's folder (platform/drives.h). The card file's own
// files are refused, and an existing file is replaced only after Yes to the
// overwrite question (screen/output_file.h). A name that cannot be created,
// a drive without a folder among them, ends in the I/O error report, as a
// failed write does.
//
// The export starts with a save of the card file (cardfile::SaveCardFile).
// A save that fails shows the failed-save window (screen/save_failure.h),
// keeps the changes and exports nothing: false. Otherwise the export reads
// the card file and writes only the text file, and the menu entry writes
// every buffered page and closes every file afterwards.
#pragma once

#include <string_view>

namespace transfer {

inline constexpr std::string_view kDefaultExportName = "CDLDATA.TXT";

[[nodiscard]] bool ExportCards();

}  // namespace transfer
