// Reading a comma-delimited file as spreadsheets write it (RFC 4180), and
// as our export writes it.
//
// Records: a record ends at a line break outside double quotes (CR LF, LF or
// a CR alone: files from DOS, Unix and the old Macintosh). The last record
// needs no line break; a file ending in one has no empty record after it. A
// byte order mark (UTF-8) before the first record is skipped, and so is
// the end-of-file byte 1Ah of DOS files with whatever line breaks follow it
// at the end of the file.
//
// Fields: separated by commas. A field may be in double quotes; inside them
// "" is one double quote, and commas and line breaks are text (a line break
// is read as one LF). Outside quotes every character is text. Blanks before
// an opening quote are passed over. Files that are not quite so are read as
// their writer meant them: a double quote inside a quoted field that is not
// followed by a comma, a line break or a second quote is text (our export
// wrote quotes unmarked: "The "Best" Bakery"), and a quote inside an unquoted
// field is text too. An unfinished quote ends with the file.
//
// Limits: a record of more than kImportLineMax bytes (its quotes, commas and
// line breaks inside quotes counted, its last line break not) is read to its
// end but handed on as too long, without its fields, so that no record takes
// more memory than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace transfer {

// The most characters of one record.
inline constexpr std::size_t kImportLineMax = 65535;

struct CommaRecord {
  std::vector<std::string> fields;  // the bytes of each field, as in the file
  bool quoted = false;              // some field was in double quotes
  bool too_long = false;            // more than kImportLineMax characters: no fields
  std::int64_t line = 0;            // its first line, from 1
};

class CommaRecordReader {
 public:
  static constexpr std::size_t kBlockSize = 1 << 16;
  // Reads `in` in blocks of `block` bytes, ahead of the records it has given
  // back, so the stream's position is not that of its next record.
  explicit CommaRecordReader(std::istream& in, std::size_t block = kBlockSize);

  // The next record; false at the end of the file.
  bool ReadRecord(CommaRecord& record);

 private:
  // The byte `ahead` bytes on, or -1 at the end of the stream.
  int Peek(std::size_t ahead = 0);
  void Skip(std::size_t count = 1);
  // A 1Ah at the position that only line breaks and more 1Ah follow to the
  // end of the file.
  bool AtEndOfFileMark();
  // Reads a line break at the position (CR LF counts as one).
  void TakeLineBreak();

  std::istream& in_;
  std::size_t block_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;  // the next byte in the buffer
  bool started_ = false;
  std::int64_t line_ = 1;
  std::uint64_t taken_ = 0;  // bytes read past
};

// The test made on the first record of a file before the import: it has
// more than one field, or a quoted one.
bool IsCommaDelimited(const CommaRecord& first);

// True when every byte of the stream, from where it stands to its end, is
// part of valid UTF-8 (a file of ASCII alone is both UTF-8 and code page
// 437, and reads the same either way). Leaves the stream at its start.
bool IsUtf8Text(std::istream& in);

}  // namespace transfer
