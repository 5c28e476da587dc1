#include "transfer/comma_reader.h"

#include <algorithm>
#include <cstring>

namespace transfer {
namespace {

constexpr char kEndOfFileMark = '\x1a';
// Line breaks and 1Ah looked ahead over to tell a DOS file's end from a 1Ah
// inside it (and blanks after a closing quote); past this many the byte is
// taken as text.
constexpr std::size_t kEndOfFileLookahead = 4096;

}  // namespace

CommaRecordReader::CommaRecordReader(std::istream& in, std::size_t block)
    : in_(in), block_(std::max<std::size_t>(block, 1)) {}

int CommaRecordReader::Peek(std::size_t ahead) {
  while (at_ + ahead >= buffer_.size()) {
    // Keep what is not read yet, then take the next block after it.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + block_);
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(
        in_.rdbuf()->sgetn(buffer_.data() + had, static_cast<std::streamsize>(block_)), 0));
    buffer_.resize(had + got);
    if (got == 0) return -1;
  }
  return static_cast<unsigned char>(buffer_[at_ + ahead]);
}

void CommaRecordReader::Skip(std::size_t count) {
  at_ += count;
  taken_ += count;
}

bool CommaRecordReader::AtEndOfFileMark() {
  if (Peek() != static_cast<unsigned char>(kEndOfFileMark)) return false;
  for (std::size_t k = 1; k <= kEndOfFileLookahead; ++k) {
    const int c = Peek(k);
    if (c == -1) return true;
    if (c != '\r' && c != '\n' && c != static_cast<unsigned char>(kEndOfFileMark)) return false;
  }
  return false;
}

void CommaRecordReader::TakeLineBreak() {
  const int c = Peek();
  Skip();
  if (c == '\r' && Peek() == '\n') Skip();
  ++line_;
}

bool CommaRecordReader::ReadRecord(CommaRecord& record) {
  record.fields.assign(1, std::string());
  record.quoted = false;
  record.too_long = false;
  if (!started_) {
    started_ = true;
    if (Peek(0) == 0xEF && Peek(1) == 0xBB && Peek(2) == 0xBF) Skip(3);
  }
  if (Peek() == -1 || AtEndOfFileMark()) {
    at_ = buffer_.size();
    while (Peek() != -1) at_ = buffer_.size();  // the rest of the file goes
    return false;
  }
  record.line = line_;
  const std::uint64_t start = taken_;
  const auto append = [&](char c) {
    if (!record.too_long) record.fields.back() += c;
  };
  const auto next_field = [&] {
    if (!record.too_long) record.fields.emplace_back();
  };

  enum class State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };
  State state = State::kFieldStart;
  std::size_t blanks = 0;  // blanks at the start of a field, not yet known to be text
  for (;;) {
    // Every byte of the record counts, its last line break not.
    if (!record.too_long && taken_ - start > kImportLineMax) {
      record.too_long = true;
      record.fields.clear();
    }
    int c = Peek();
    if (c == -1) break;
    if (c == static_cast<unsigned char>(kEndOfFileMark) && state != State::kQuoted && AtEndOfFileMark())
      break;
    switch (state) {
      case State::kFieldStart:
        if (c == ' ') {
          ++blanks;
          Skip();
          continue;
        }
        if (c == '"') {
          blanks = 0;
          record.quoted = true;
          state = State::kQuoted;
          Skip();
          continue;
        }
        for (; blanks > 0; --blanks) append(' ');
        state = State::kUnquoted;
        continue;  // the same character, read as unquoted text
      case State::kUnquoted:
        if (c == ',') {
          next_field();
          state = State::kFieldStart;
          Skip();
          continue;
        }
        if (c == '\r' || c == '\n') {
          TakeLineBreak();
          return true;
        }
        append(static_cast<char>(c));
        Skip();
        continue;
      case State::kQuoted:
        if (c == '"') {
          state = State::kQuoteInQuoted;
          Skip();
          continue;
        }
        if (c == '\r' || c == '\n') {
          TakeLineBreak();
          append('\n');
          continue;
        }
        append(static_cast<char>(c));
        Skip();
        continue;
      case State::kQuoteInQuoted:
        if (c == '"') {  // "" in a quoted field
          append('"');
          state = State::kQuoted;
          Skip();
          continue;
        }
        if (c == ',') {
          next_field();
          state = State::kFieldStart;
          Skip();
          continue;
        }
        if (c == '\r' || c == '\n') {
          TakeLineBreak();
          return true;
        }
        // Blanks and then a comma or a line break end the field too.
        {
          std::size_t k = 0;
          while (k < kEndOfFileLookahead && Peek(k) == ' ') ++k;
          const int after = Peek(k);
          if (k > 0 && (after == ',' || after == '\r' || after == '\n' || after == -1)) {
            Skip(k);
            continue;
          }
        }
        append('"');  // a quote that was text after all
        state = State::kQuoted;
        continue;
    }
  }
  for (; blanks > 0; --blanks) append(' ');
  return true;
}

bool IsCommaDelimited(const CommaRecord& first) { return first.fields.size() > 1 || first.quoted; }

bool IsUtf8Text(std::istream& in) {
  in.clear();
  std::streambuf* buffer = in.rdbuf();
  char block[1 << 16];
  // The bytes a sequence still needs, and the range its next byte must lie
  // in (the limits that rule out overlong forms, surrogates and numbers
  // beyond U+10FFFF).
  int needed = 0;
  unsigned char low = 0x80, high = 0xBF;
  bool valid = true;
  for (std::streamsize got; valid && (got = buffer->sgetn(block, sizeof block)) > 0;) {
    for (std::streamsize i = 0; i < got && valid; ++i) {
      const auto byte = static_cast<unsigned char>(block[i]);
      if (needed > 0) {
        valid = byte >= low && byte <= high;
        --needed;
        low = 0x80, high = 0xBF;
        continue;
      }
      if (byte < 0x80) continue;
      if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed = 2;
        if (byte == 0xE0) low = 0xA0;
        if (byte == 0xED) high = 0x9F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed = 3;
        if (byte == 0xF0) low = 0x90;
        if (byte == 0xF4) high = 0x8F;
      } else {
        valid = false;
      }
    }
  }
  in.clear();
  in.seekg(0);
  return valid && needed == 0;
}

}  // namespace transfer
