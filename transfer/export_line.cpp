/*
 * Builds one quoted, comma-separated line by formatting a copy of a card and joining its fields in
 * kLineColumnFields order.
 */
#include "transfer/export_line.h"

#include "cardfile/card_format.h"

namespace transfer {

std::string ExportLine(const cardfile::Card& card) {
  cardfile::Card formatted = card;
  cardfile::FormatZip(formatted);
  cardfile::FormatPhone(formatted);
  std::string line;
  // The 2 extra characters are the CR LF that kExportLineMax leaves out.
  line.reserve(kExportLineMax + 2);
  for (int column = 0; column < kLineColumns; ++column) {
    if (column > 0) line += ',';
    line += '"';
    line += formatted.Get(kLineColumnFields[column]);
    line += '"';
  }
  line += "\r\n";
  return line;
}

}  // namespace transfer
