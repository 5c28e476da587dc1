/*
 * Pulls a stream apart in layers: RawGet gives bytes, Peek and Get turn UTF-16 into UTF-8 bytes,
 * ReadLogicalLine joins continued lines, ParseContentLine splits one into name, parameters and
 * value, and Next weighs it against the open card. Nothing is read before it is asked for, except
 * up to three bytes in the constructor. Next reuses line_ and property_, so a property must be
 * used or copied before the following call. BeginsWithCard eats from the same stream, and cards
 * can then be read in full only by a new reader on a rewound stream.
 */
#include "transfer/vcard_read.h"

#include <algorithm>

#include "platform/cp437.h"
#include "transfer/vcard_text.h"

namespace transfer {
namespace {

using traits = std::streambuf::traits_type;
// Bytes travel as int from 0 to 255, so byte 0xFF stays distinct from the end; narrowing to char
// before this comparison would lose that.
constexpr int kEof = traits::eof();
// BeginsWithCard gives up after this many empty lines.
constexpr int kEmptyLinesBeforeACard = 1000;

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences pass through
// intact.
char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Capital(c);
  return out;
}

// The sizes are compared first because std::equal takes its length from a alone and would run past
// a shorter b.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Capital(x) == Capital(y); });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsName(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsNameChar);
}

// "^n", "^^" and "^'" in a parameter value.
std::string CaretDecoded(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A caret before any other character, or at the end, stays as it is. Both characters of a pair
    // are consumed, so "^^n" gives "^n" and not a line break.
    if (value[i] == '^' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == 'n' || next == 'N' || next == '^' || next == '\'') {
        out += next == '^' ? '^' : next == '\'' ? '"' : '\n';
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

bool IsEncodingWord(std::string_view word) {
  return SameWord(word, "QUOTED-PRINTABLE") || SameWord(word, "BASE64") || SameWord(word, "B") ||
         SameWord(word, "8BIT") || SameWord(word, "7BIT");
}

// Parses a content line; false when it is none.
bool ParseContentLine(std::string_view line, VCardProperty& p) {
  std::size_t pos = 0;
  while (pos < line.size() && line[pos] != ';' && line[pos] != ':') ++pos;
  std::string_view name = line.substr(0, pos);
  // p is filled step by step and is left half filled when the line is refused, so it may be used
  // only after true. The fields cut and line are left to the caller.
  p.group.clear();
  // The first dot ends the group. A second one stays in the name and fails IsName, as in
  // "a.b.TEL"; an empty group, as in ".TEL", is refused too.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    p.group = std::string(name.substr(0, dot));
    name.remove_prefix(dot + 1);
    if (!IsName(p.group)) return false;
  }
  if (!IsName(name)) return false;
  p.name = Capitals(name);
  p.params.clear();
  while (pos < line.size() && line[pos] == ';') {
    ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != '=' && line[pos] != ';' && line[pos] != ':') ++pos;
    const std::string_view param_name = Trimmed(line.substr(start, pos - start));
    if (pos >= line.size() || line[pos] != '=') {
      if (param_name.empty()) continue;  // ";;" or a ";" before the colon
      // A bare parameter: vCard 2.1's short form.
      p.params.push_back({IsEncodingWord(param_name) ? "ENCODING" : "TYPE", {std::string(param_name)}});
      continue;
    }
    if (!IsName(param_name)) return false;
    // This reference holds because nothing else is added to p.params until the value loop is done.
    VCardParam& param = p.params.emplace_back();
    param.name = Capitals(param_name);
    ++pos;  // the "="
    for (;;) {
      std::string value;
      // A quote counts only at the start of a value. Text between the closing quote and the next
      // delimiter is appended, so "a;b"c reads as a;bc; an unclosed quote refuses the whole line.
      if (pos < line.size() && line[pos] == '"') {
        const std::size_t close = line.find('"', pos + 1);
        if (close == std::string_view::npos) return false;
        value = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      }
      const std::size_t start_rest = pos;
      while (pos < line.size() && line[pos] != ',' && line[pos] != ';' && line[pos] != ':') ++pos;
      value += line.substr(start_rest, pos - start_rest);
      param.values.push_back(CaretDecoded(value));
      if (pos >= line.size() || line[pos] != ',') break;
      ++pos;
    }
  }
  // Without a colon there is no value. This also refuses a cut line whose colon lay beyond the
  // kept bytes.
  if (pos >= line.size() || line[pos] != ':') return false;
  const std::string_view raw = line.substr(pos + 1);

  bool quoted_printable = false;
  for (const std::string& encoding : p.ParamValues("ENCODING"))
    quoted_printable |= SameWord(encoding, "QUOTED-PRINTABLE");
  // Quoted-printable goes first, because the charset describes the decoded bytes: "=E4" in
  // ISO-8859-1 becomes byte 0xE4 and then the two UTF-8 bytes of "ä".
  const std::string decoded = quoted_printable ? DecodeQuotedPrintable(raw) : std::string(raw);
  bool windows = false;
  for (const std::string& charset : p.ParamValues("CHARSET")) {
    for (const char* name : {"ISO-8859-1", "ISO-8859-15", "LATIN1", "WINDOWS-1252", "CP1252"})
      windows |= SameWord(charset, name);
  }
  p.value = windows ? Windows1252ToUtf8(decoded) : AsUtf8(decoded);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The line so far says its value is quoted-printable.
bool SaysQuotedPrintable(std::string_view line) {
  // The line is not parsed yet, so this searches the text before the first colon, which finds both
  // the bare word and "ENCODING=". The value is left out, as it may merely mention the word.
  const std::string head = Capitals(line.substr(0, line.find(':')));
  return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

}  // namespace

// Parameters of the same name are merged: "TEL;TYPE=home;TYPE=cell" gives home and cell. The
// comparison is exact, so name must be in capitals.
std::vector<std::string> VCardProperty::ParamValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const VCardParam& param : params) {
    if (param.name == name) values.insert(values.end(), param.values.begin(), param.values.end());
  }
  return values;
}

bool VCardProperty::HasType(std::string_view type) const {
  for (const std::string& value : ParamValues("TYPE")) {
    std::string_view rest = value;
    for (;;) {  // a 3.0 writer may put a whole list in one value
      const std::size_t comma = rest.find(',');
      if (SameWord(Trimmed(rest.substr(0, comma)), type)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

std::string DecodeQuotedPrintable(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // An "=" without two hex digits after it is kept as text. "=3D" gives 3 * 16 + 13 = 61, which
    // is "=" itself, and is not decoded again.
    if (value[i] == '=' && i + 2 < value.size()) {
      const int high = HexDigit(value[i + 1]);
      const int low = HexDigit(value[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// Only the stream's buffer is kept, so it must outlive the reader. Reading stops as soon as the
// bytes can begin no mark: a file starting with "BEGIN" costs one byte, which stays in raw_back_
// for RawGet to return first.
VCardReader::VCardReader(std::istream& in) : in_(in.rdbuf()) {
  // A byte order mark says how to read the bytes; anything else is kept.
  for (int k = 0; k < 3; ++k) {
    const int c = in_->sbumpc();
    if (c == kEof) break;
    raw_back_ += traits::to_char_type(c);
    if (raw_back_ == "\xEF\xBB\xBF") {
      raw_back_.clear();
      break;
    }
    if (raw_back_ == "\xFF\xFE" || raw_back_ == "\xFE\xFF") {
      encoding_ = raw_back_[0] == '\xFF' ? Encoding::kUtf16LittleEndian : Encoding::kUtf16BigEndian;
      raw_back_.clear();
      break;
    }
    if (std::string_view("\xEF\xBB\xBF").substr(0, raw_back_.size()) != raw_back_ &&
        std::string_view("\xFF\xFE").substr(0, raw_back_.size()) != raw_back_ &&
        std::string_view("\xFE\xFF").substr(0, raw_back_.size()) != raw_back_) {
      break;
    }
  }
}

int VCardReader::RawGet() {
  if (!raw_back_.empty()) {
    const int c = traits::to_int_type(raw_back_.front());
    raw_back_.erase(0, 1);
    return c;
  }
  return in_->sbumpc();
}

bool VCardReader::FillFromUtf16() {
  // Gives one 16-bit unit, or -1 at the end; long keeps -1 apart from every unit.
  const auto unit = [this]() -> long {
    const int a = RawGet();
    if (a == kEof) return -1;
    const int b = RawGet();
    if (b == kEof) return 0xFFFD;  // an odd byte at the end
    return encoding_ == Encoding::kUtf16LittleEndian ? (b << 8) | a : (a << 8) | b;
  };
  decoded_.clear();
  decoded_at_ = 0;
  const long first = unit();
  if (first < 0) return false;
  char32_t c = static_cast<char32_t>(first);
  // A high and a low surrogate make one character: D83D and DE00 give 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600.
  if (first >= 0xD800 && first <= 0xDBFF) {
    const long second = unit();
    if (second >= 0xDC00 && second <= 0xDFFF) {
      c = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) +
          (static_cast<char32_t>(second) - 0xDC00);
    } else {
      c = 0xFFFD;  // an unpaired surrogate; what followed it is lost with it
    }
  } else if (first >= 0xDC00 && first <= 0xDFFF) {
    c = 0xFFFD;
  }
  platform::AppendUtf8(decoded_, c);
  return true;
}

int VCardReader::Peek() {
  if (encoding_ == Encoding::kBytes) {
    if (!raw_back_.empty()) return traits::to_int_type(raw_back_.front());
    return in_->sgetc();
  }
  // The next character is decoded only when the bytes of the last one are used up, so decoded_
  // never holds more than one.
  if (decoded_at_ >= decoded_.size() && !FillFromUtf16()) return kEof;
  return traits::to_int_type(decoded_[decoded_at_]);
}

int VCardReader::Get() {
  if (encoding_ == Encoding::kBytes) return RawGet();
  const int c = Peek();
  if (c != kEof) ++decoded_at_;
  return c;
}

// False means nothing was left to read; a last line without a line break still counts. The pieces
// of a continued line share one length limit, while line_number_ grows with each physical line.
bool VCardReader::ReadLogicalLine(std::string& line, std::int64_t& first_line, bool& cut) {
  line.clear();
  cut = false;
  if (Peek() == kEof) return false;
  first_line = line_number_ + 1;
  bool quoted_printable = false;  // once seen, for every later piece of the line
  for (;;) {
    int c = Get();
    for (; c != kEof && c != '\n' && c != '\r'; c = Get()) {
      if (line.size() < kVCardLineLimit) {
        line += traits::to_char_type(c);
      } else {
        cut = true;
      }
    }
    ++line_number_;
    if (c == '\r' && Peek() == '\n') Get();
    if (c == kEof) return true;
    // After a cut the last kept byte is not the line's real end, so an "=" there proves nothing.
    // Without the encoding check, a BASE64 value ending in "=" would swallow the next line.
    if (!cut && !line.empty() && line.back() == '=' &&
        (quoted_printable || (quoted_printable = SaysQuotedPrintable(line)))) {
      // The folding check is skipped here, so a blank that starts the next line stays in the
      // value.
      line.pop_back();  // a soft line break
      if (Peek() == kEof) return true;
      continue;
    }
    const int next = Peek();
    if (next != ' ' && next != '\t') return true;
    Get();  // the folding blank
  }
}

VCardEvent VCardReader::Next() {
  if (begin_pending_) {
    begin_pending_ = false;
    open_ = true;
    card_line_ = pending_line_;
    return VCardEvent::kBegin;
  }
  for (;;) {
    std::int64_t first_line = 0;
    bool cut = false;
    if (!ReadLogicalLine(line_, first_line, cut)) {
      if (!open_) return VCardEvent::kEndOfFile;
      // Closing the card here makes the following call report kEndOfFile.
      open_ = false;
      return VCardEvent::kUnfinished;
    }
    if (Trimmed(line_).empty()) continue;
    if (!ParseContentLine(line_, property_)) {
      (open_ ? malformed_ : outside_).Add(first_line);
      continue;
    }
    property_.cut = cut;
    property_.line = first_line;
    // BEGIN or END with another value is no card boundary; inside a card it is handed on as an
    // ordinary property.
    const bool vcard = SameWord(Trimmed(property_.value), "VCARD");
    if (property_.name == "BEGIN" && vcard) {
      if (open_) {
        begin_pending_ = true;
        pending_line_ = first_line;
        open_ = false;
        return VCardEvent::kUnfinished;
      }
      open_ = true;
      card_line_ = first_line;
      return VCardEvent::kBegin;
    }
    // Tested after BEGIN, which is the one line that counts outside a card; a stray END:VCARD is
    // added to outside_.
    if (!open_) {
      outside_.Add(first_line);
      continue;
    }
    if (property_.name == "END" && vcard) {
      open_ = false;
      return VCardEvent::kEnd;
    }
    return VCardEvent::kProperty;
  }
}

bool VCardReader::BeginsWithCard() {
  std::int64_t first_line = 0;
  bool cut = false;
  // The bound keeps a long run of blank lines from being read to its end.
  for (int k = 0; k < kEmptyLinesBeforeACard; ++k) {
    if (!ReadLogicalLine(line_, first_line, cut)) return false;
    if (Trimmed(line_).empty()) continue;
    return ParseContentLine(line_, property_) && property_.name == "BEGIN" &&
           SameWord(Trimmed(property_.value), "VCARD");
  }
  return false;
}

// The stream is left further on, past the lines examined, so the caller must rewind it before
// reading cards.
bool LooksLikeVCard(std::istream& in) { return VCardReader(in).BeginsWithCard(); }

}  // namespace transfer
