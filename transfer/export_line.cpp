/*
 * Turns one card into a quoted, comma-separated line, formatting a copy and converting the text as
 * asked.
 */
#include "transfer/export_line.h"

#include "cardfile/card_format.h"
#include "transfer/vcard_text.h"

namespace transfer {

std::string ExportLine(const cardfile::Card& card, ExportText text) {
  cardfile::Card formatted = card;
  cardfile::FormatZip(formatted);
  cardfile::FormatPhone(formatted);
  std::string line;
  line.reserve(kExportLineMax + 2);
  for (int column = 0; column < kLineColumns; ++column) {
    if (column > 0) line += ',';
    line += '"';
    const std::string field = formatted.Get(kLineColumnFields[column]);
    // Conversion comes before the doubling of quotes, which are the same single byte in both
    // encodings: 5" PIPE goes out as "5"" PIPE".
    for (char c : text == ExportText::kUtf8 ? CardToUtf8(field) : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

}  // namespace transfer
