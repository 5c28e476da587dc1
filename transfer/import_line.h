// Reading the lines of a comma-delimited file into import cards.
//
// Lines: a line ends at CR LF, at LF or at CR alone (files from DOS, Unix
// and the old Macintosh). The last line needs no line break; a file ending
// in a line break has no empty line after it. Lines of any length the export
// writes (381 characters) and longer are read whole, up to kImportLineMax
// characters; a line longer than that comes back as its first
// kImportLineMax + 1 characters, the rest of it skipped, so that the import
// can tell it from one that fits and refuse it.
//
// Columns: the parser does not split on commas. It expects strictly
// "a","b","c": the position starts at 0 (1-based characters), moves 2 ahead
// for column 1 and 3 ahead for every later column, so it lands on the first
// character after an opening quote, and it copies characters up to the next
// double quote. A line that ends before that quote aborts the import. A
// blank after a comma therefore shifts every later column.
//
// Field codes map column k (1..13) to a card field, 14 reads the column and
// throws it away, 0 reads nothing and leaves the position where it is.
// Text is turned into capitals (only a-z change); Zip loses every "-" and
// Phone every "(", ")" and "-" (blanks stay) before the cut to the field's
// capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"

namespace transfer {

// The longest line the import reads: the most a 16-bit line position can
// reach.
inline constexpr std::size_t kImportLineMax = 65535;

// Field codes, numbered as the field-name list.
inline constexpr std::uint8_t kSkipColumnCode = 0;
inline constexpr std::uint8_t kNotFoundCode = 14;
inline constexpr std::uint8_t kStartConversionCode = 15;

// The field-name list of the mapping dialog; entry i has field code i + 1.
inline constexpr std::array<std::string_view, 15> kImportFieldNames = {
    "Last Name", "First Name", "Company",  "Address 1", "Address 2",
    "City",      "State",      "Zip code", "Phone #",   "Note 1",
    "Note 2",    "Note 3",     "Code",     "Not found", "Start Conversion",
};

// Shown when a column runs past the end of its line.
inline constexpr std::string_view kTooManyFieldsText = "You chose more fields than are in the import file!";
// Shown for a line longer than kImportLineMax characters.
inline constexpr std::string_view kLineTooLongText = "A line of the import file is too long!";
inline constexpr std::string_view kLineLimitText = "(more than 65535 characters)";

// Entry k (1..13) is the field code of column k; entry 0 is not used.
using ImportMapping = std::array<std::uint8_t, 14>;

// The automatic conversion: column k has field code k, the export's order.
ImportMapping AutomaticMapping();

// The card field of codes 1..13; none for every other code.
std::optional<cardfile::CardField> ImportTarget(std::uint8_t code);

// Reads the lines of an import file, as described above. It takes the
// stream's bytes in blocks of `block` bytes, ahead of the lines it has given
// back, so the stream's position is not that of its next line: after moving
// the stream, read on with a new reader.
class ImportLineReader {
 public:
  static constexpr std::size_t kBlockSize = 1 << 16;
  explicit ImportLineReader(std::istream& in, std::size_t block = kBlockSize);
  // The next line, without its line break; false at the end of the file.
  bool ReadLine(std::string& line);

 private:
  // Takes the next block; false at the end of the stream.
  bool Refill();

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;   // the next byte in the buffer
  std::size_t end_ = 0;  // the end of the bytes in it
};

// The test made on the first line of a file: it starts or ends with a
// double quote.
bool IsCommaDelimited(std::string_view first_line);

// Every text field empty, Tag "0", the back lines empty.
void ClearImportCard(cardfile::Card& card);

// The parse of one line in progress.
struct ImportLineState {
  std::string_view line;
  std::size_t position = 0;  // 1-based character position, 0 before the line
  int column = 1;            // the column being read, 1..13
  bool aborted = false;      // a column ran past the end of the line
};

// Reads the next column (state.column) into the field of `code`. On a short
// line it sets state.aborted and leaves the field as it was.
void ParseField(ImportLineState& state, std::uint8_t code, cardfile::Card& card);

struct ImportLineResult {
  bool aborted = false;
  int short_column = 0;    // the column that ran short, when aborted
  bool store_card = true;  // false when the import stops before storing it
};

// Clears `card` as an import card and parses the 13 columns of `line` with
// `mapping`. The import tests its abort flag before each column only, so a
// line whose column 13 ran short is still stored (store_card), while any
// earlier short column stops the import before the card is stored.
ImportLineResult ParseImportLine(std::string_view line, const ImportMapping& mapping, cardfile::Card& card);

}  // namespace transfer
