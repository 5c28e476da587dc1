#include "cardfile/card.h"

#include <algorithm>
#include <cstring>

namespace cardfile {
namespace {

constexpr std::array<IndexFile, kIndexCount> MakeIndexFiles() {
  struct Row {
    FileId file;
    CardField field;
  };
  // In CardIndex order.
  constexpr std::array<Row, kIndexCount> kRows = {{
      {FileId::LnameNdx, CardField::LastName},
      {FileId::FnameNdx, CardField::FirstName},
      {FileId::CompanyNdx, CardField::Company},
      {FileId::CityNdx, CardField::City},
      {FileId::ZipcodeNdx, CardField::Zip},
      {FileId::CodeNdx, CardField::Code},
      {FileId::Notes1Ndx, CardField::Note1},
      {FileId::Notes2Ndx, CardField::Note2},
      {FileId::Notes3Ndx, CardField::Note3},
      {FileId::StateNdx, CardField::State},
      {FileId::PhoneNdx, CardField::Phone},
      {FileId::Addr1Ndx, CardField::Address1},
      {FileId::Addr2Ndx, CardField::Address2},
      {FileId::TagNdx, CardField::Tag},
  }};
  std::array<IndexFile, kIndexCount> files{};
  for (int i = 0; i < kIndexCount; ++i) {
    files[i] = IndexFile{static_cast<CardIndex>(i), kRows[i].file, kRows[i].field, FieldSize(kRows[i].field)};
  }
  return files;
}

constexpr std::array<IndexFile, kIndexCount> kIndexFiles = MakeIndexFiles();

}  // namespace

std::uint8_t Card::Length(CardField field) const {
  return std::min(bytes[FieldOffset(field)], FieldCapacity(field));
}

std::string Card::Get(CardField field) const {
  const std::uint8_t* raw = FieldBytes(field);
  return std::string(reinterpret_cast<const char*>(raw + 1), Length(field));
}

void Card::Set(CardField field, std::string_view text) {
  std::uint8_t* raw = FieldBytes(field);
  const std::size_t length = std::min<std::size_t>(text.size(), FieldCapacity(field));
  raw[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memmove(raw + 1, text.data(), length);
}

const IndexFile& IndexOf(CardIndex index) { return kIndexFiles[static_cast<int>(index)]; }

const std::string& IndexName(CardIndex index) { return FileName(IndexOf(index).file); }

}  // namespace cardfile
