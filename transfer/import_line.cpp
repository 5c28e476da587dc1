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

std::string WithoutAny(std::string_view text, std::string_view drop) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (drop.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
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

bool ImportLineReader::ReadLine(std::string& line) {
  line.clear();
  std::streambuf* buf = in_.rdbuf();
  using traits = std::streambuf::traits_type;
  int c = buf->sbumpc();
  if (c == traits::eof()) return false;
  for (; c != traits::eof() && c != '\n' && c != '\r'; c = buf->sbumpc()) {
    if (line.size() <= kImportLineMax) line += traits::to_char_type(c);
  }
  if (c == '\r' && buf->sgetc() == '\n') buf->sbumpc();  // CR LF is one line end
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
  std::string text(state.line.substr(state.position - 1, quote - (state.position - 1)));
  state.position = quote + 1;
  const std::array<char, 256>& capitals = Capitals();
  for (char& c : text) c = capitals[static_cast<std::uint8_t>(c)];
  const std::optional<cardfile::CardField> target = ImportTarget(code);
  if (!target) return;  // "Not found": the column is read and thrown away
  if (*target == cardfile::CardField::Zip) text = WithoutAny(text, "-");
  if (*target == cardfile::CardField::Phone) text = WithoutAny(text, "()-");
  card.Set(*target, text);
}

ImportLineResult ParseImportLine(std::string_view line, const ImportMapping& mapping,
                                 cardfile::Card& card) {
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
