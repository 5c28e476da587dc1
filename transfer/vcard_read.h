// Reading a vCard file (versions 2.1, 3.0 and 4.0) as a stream of events:
// a card begins, one of its properties, the card ends.
//
// Bytes: an optional byte order mark; UTF-16 text (with its byte order
// mark) is read as the UTF-8 it stands for.
//
// Lines: a physical line ends at CR LF, LF or a lone CR. A line that begins
// with a blank or a tab continues the one before: the line break and that
// one character go, whatever they split (a word, a UTF-8 sequence). In a
// quoted-printable value (vCard 2.1), a line that ends in "=" goes on with
// the next one. Empty lines are passed over.
//
// Content lines: [group "."] name *(";" parameter) ":" value. Group and
// name are letters, digits, "-" and "_"; names and parameter names are
// given in capitals. A parameter is name "=" value *("," value), a value in
// double quotes may hold ";" ":" and ","; "^n", "^^" and "^'" in a value
// stand for a line break, "^" and a double quote. A bare parameter (vCard
// 2.1's "TEL;CELL;PREF:") is a TYPE, or the ENCODING when it names one.
// The value is handed on still escaped (see vcard_syntax.h) but always as
// valid UTF-8: quoted-printable is decoded, a CHARSET of ISO-8859-1 or
// Windows-1252 is converted, and text that is not valid UTF-8 is read as
// Windows-1252 (see vcard_text.h).
//
// Cards: BEGIN:VCARD opens a card and END:VCARD closes it (the word VCARD in
// any case). A BEGIN:VCARD inside an open card, or the end of the file, ends
// that card unfinished. Lines that are no content line, and lines outside
// any card, are counted and passed over.
//
// Limits: a content line keeps its first kVCardLineLimit bytes and is
// marked cut; the rest of it is read and thrown away, so no line, however
// long, takes more memory than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

inline constexpr std::size_t kVCardLineLimit = 65536;

struct VCardParam {
  std::string name;  // in capitals
  std::vector<std::string> values;
};

struct VCardProperty {
  std::string group;  // as written, "" without one
  std::string name;   // in capitals
  std::vector<VCardParam> params;
  std::string value;      // valid UTF-8, still escaped
  bool cut = false;       // the line was longer than kVCardLineLimit
  std::int64_t line = 0;  // its first physical line, from 1

  // The values of every parameter `name`, in order.
  std::vector<std::string> ParamValues(std::string_view name) const;
  // True when a TYPE value (or a comma-separated part of one) is `type`,
  // compared without regard to case.
  bool HasType(std::string_view type) const;
};

enum class VCardEvent : std::uint8_t {
  kBegin,       // a card begins (card_line())
  kProperty,    // a property of the open card (property())
  kEnd,         // the open card ends with END:VCARD
  kUnfinished,  // the open card (card_line()) ends without END:VCARD
  kEndOfFile,
};

// A kind of line the reader passed over: how many, and the first one.
struct VCardSkippedLines {
  std::int64_t count = 0;
  std::int64_t first_line = 0;
  void Add(std::int64_t line) {
    if (count++ == 0) first_line = line;
  }
};

class VCardReader {
 public:
  explicit VCardReader(std::istream& in);

  VCardEvent Next();

  // The property of the last kProperty.
  const VCardProperty& property() const { return property_; }
  // The BEGIN:VCARD line of the card of the last kBegin, kProperty, kEnd or
  // kUnfinished.
  std::int64_t card_line() const { return card_line_; }
  // Physical lines read so far.
  std::int64_t lines_read() const { return line_number_; }

  const VCardSkippedLines& malformed_lines() const { return malformed_; }
  const VCardSkippedLines& lines_outside_cards() const { return outside_; }

  // Reads the first lines: true when the first that is not empty is
  // BEGIN:VCARD. For a look at a file before it is read for its cards.
  bool BeginsWithCard();

 private:
  enum class Encoding : std::uint8_t { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

  int RawGet();
  int Get();
  int Peek();
  bool FillFromUtf16();
  bool ReadLogicalLine(std::string& line, std::int64_t& first_line, bool& cut);

  std::streambuf* in_;
  Encoding encoding_ = Encoding::kBytes;
  std::string raw_back_;  // raw bytes read ahead to find a byte order mark
  std::string decoded_;   // UTF-8 bytes of UTF-16 text not yet read
  std::size_t decoded_at_ = 0;

  std::int64_t line_number_ = 0;
  bool open_ = false;
  bool begin_pending_ = false;
  std::int64_t pending_line_ = 0;
  std::int64_t card_line_ = 0;
  std::string line_;
  VCardProperty property_;
  VCardSkippedLines malformed_;
  VCardSkippedLines outside_;
};

// True when the first line of `in` that is not empty is BEGIN:VCARD (after
// a byte order mark). Reads from where `in` stands.
bool LooksLikeVCard(std::istream& in);

// The text of a content line's value with quoted-printable decoded.
std::string DecodeQuotedPrintable(std::string_view value);

}  // namespace transfer
