#include "transfer/import_line.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "transfer/export_line.h"

namespace transfer {
namespace {

// Cp437Capital of every byte, looked up once.
const std::array<char, 256>& Capitals() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> capitals{};
    for (int c = 0; c < 256; ++c)
      capitals[c] = static_cast<char>(platform::Cp437Capital(static_cast<std::uint8_t>(c)));
    return capitals;
  }();
  return table;
}

}  // namespace

ImportMapping AutomaticMapping() {
  ImportMapping mapping{};
  for (int k = 1; k <= kLineColumns; ++k) mapping[k] = static_cast<std::uint8_t>(k);
  return mapping;
}

std::optional<cardfile::CardField> ImportTarget(std::uint8_t code) {
  if (code < 1 || code > kLineColumns) return std::nullopt;
  return kLineColumnFields[code - 1];
}

ImportLineReader::ImportLineReader(std::istream& in, std::size_t block)
    : in_(in), buffer_(std::max<std::size_t>(block, 1)) {}

bool ImportLineReader::Refill() {
  at_ = 0;
  end_ = static_cast<std::size_t>(
      in_.rdbuf()->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size())));
  return end_ > 0;
}

bool ImportLineReader::ReadLine(std::string& line) {
  line.clear();
  if (at_ == end_ && !Refill()) return false;
  for (;;) {
    const char* const start = buffer_.data() + at_;
    const char* const stop = buffer_.data() + end_;
    const char* p = start;
    while (p != stop && *p != '\n' && *p != '\r') ++p;
    // Characters past one beyond the limit are skipped.
    const std::size_t room = kImportLineMax + 1 - std::min(line.size(), kImportLineMax + 1);
    line.append(start, std::min<std::size_t>(static_cast<std::size_t>(p - start), room));
    at_ = static_cast<std::size_t>(p - buffer_.data());
    if (p != stop) break;
    if (!Refill()) return true;  // the last line, with no line break
  }
  const char end = buffer_[at_++];
  if (end == '\r' && (at_ < end_ || Refill()) && buffer_[at_] == '\n') ++at_;  // CR LF is one line end
  return true;
}

bool IsCommaDelimited(std::string_view first_line) {
  return !first_line.empty() && (first_line.front() == '"' || first_line.back() == '"');
}

void ClearImportCard(cardfile::Card& card) {
  card.Clear();
  card.Set(cardfile::CardField::Tag, "0");
}

void ParseField(ImportLineState& state, std::uint8_t code, cardfile::Card& card) {
  if (code == kSkipColumnCode || code > kNotFoundCode) return;
  state.position += state.column == 1 ? 2 : 3;
  // The text runs up to the next quote; a line that ends first runs short.
  const std::size_t quote =
      state.position > state.line.size() ? std::string_view::npos : state.line.find('"', state.position - 1);
  if (quote == std::string_view::npos) {
    state.position = std::max<std::size_t>(state.position, state.line.size() + 1);
    state.aborted = true;
    return;
  }
  const std::string_view text = state.line.substr(state.position - 1, quote - (state.position - 1));
  state.position = quote + 1;
  const std::optional<cardfile::CardField> target = ImportTarget(code);
  if (!target) return;  // "Not found": the column is read and thrown away
  // In capitals, without what the field drops, cut to its capacity; the
  // bytes after the characters keep what they held.
  const std::string_view drop = *target == cardfile::CardField::Zip     ? std::string_view("-")
                                : *target == cardfile::CardField::Phone ? std::string_view("()-")
                                                                        : std::string_view();
  const std::array<char, 256>& capitals = Capitals();
  const std::size_t capacity = cardfile::FieldCapacity(*target);
  std::uint8_t* const field = card.FieldBytes(*target);
  std::size_t length = 0;
  if (drop.empty()) {
    length = std::min(text.size(), capacity);
    for (std::size_t i = 0; i < length; ++i)
      field[1 + i] = static_cast<std::uint8_t>(capitals[static_cast<std::uint8_t>(text[i])]);
  } else {
    for (std::size_t i = 0; i < text.size() && length < capacity; ++i) {
      const char c = capitals[static_cast<std::uint8_t>(text[i])];
      if (drop.find(c) == std::string_view::npos) field[1 + length++] = static_cast<std::uint8_t>(c);
    }
  }
  field[0] = static_cast<std::uint8_t>(length);
}

ImportLineResult ParseImportLine(std::string_view line, const ImportMapping& mapping, cardfile::Card& card) {
  ClearImportCard(card);
  ImportLineState state{line};
  for (int k = 1; k <= kLineColumns; ++k) {
    state.column = k;
    ParseField(state, mapping[k], card);
    if (state.aborted) return ImportLineResult{true, k, k == kLineColumns};
  }
  return ImportLineResult{};
}

}  // namespace transfer
