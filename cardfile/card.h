// The card record and the file set of the card file.
//
// A `Card` is 1018 bytes in memory: 25 length-prefixed strings one after
// another, each taking its full stored size (capacity + 1) whatever it holds.
// Byte 0 of a field is its length, the characters follow; bytes after the
// characters are not significant. The card is held as raw bytes because the
// record packing, the index keys and the entry forms all work on the raw
// length-prefixed fields.
//
// The card field list describes that layout for the record packing: 25
// pairs (type 6 = string, stored size) and the end pair (0, 0) at the head of
// a zero-filled area of 1000 bytes.
//
// The file set names, for each of the fourteen index files, its entry in the
// file-name table, the card field that gives its key and the key length
// (the field's stored size), and the orders in which the card store and the
// index rebuild create and fill them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cardfile/file_names.h"

namespace cardfile {

// ---- Fields ---------------------------------------------------------------

// The 25 fields in stored order.
enum class CardField : std::uint8_t {
  FirstName,
  LastName,
  Company,
  Address1,
  Address2,
  City,
  State,
  Zip,
  Phone,
  Note1,
  Note2,
  Note3,
  Code,
  Tag,
  BackLine1,
  BackLine2,
  BackLine3,
  BackLine4,
  BackLine5,
  BackLine6,
  BackLine7,
  BackLine8,
  BackLine9,
  BackLine10,
  BackLine11,
};
inline constexpr int kCardFieldCount = 25;
inline constexpr int kBackLineCount = 11;
inline constexpr std::size_t kCardSize = 1018;

// Back line i, i = 1..11.
constexpr CardField BackLines(int i) {
  return static_cast<CardField>(static_cast<int>(CardField::BackLine1) + i - 1);
}

// Capacity of a field in characters.
constexpr std::uint8_t FieldCapacity(CardField field) {
  constexpr std::array<std::uint8_t, 14> kFront = {25, 25, 35, 35, 35, 20, 2, 10, 14, 47, 47, 47, 1, 1};
  const int i = static_cast<int>(field);
  return i < 14 ? kFront[i] : 59;
}

// Stored size of a field: its length byte and its capacity.
constexpr std::uint8_t FieldSize(CardField field) {
  return static_cast<std::uint8_t>(FieldCapacity(field) + 1);
}

// Byte offset of a field within the card.
constexpr std::size_t FieldOffset(CardField field) {
  std::size_t offset = 0;
  for (int i = 0; i < static_cast<int>(field); ++i) offset += FieldSize(static_cast<CardField>(i));
  return offset;
}

static_assert(FieldOffset(CardField::BackLine11) + FieldSize(CardField::BackLine11) == kCardSize);

// ---- The card -------------------------------------------------------------

struct Card {
  std::array<std::uint8_t, kCardSize> bytes{};

  // Every byte zero: every field empty (Tag too).
  void Clear() { bytes.fill(0); }

  // The field's length; a length byte above the capacity (only possible in
  // a damaged record) counts as the capacity.
  std::uint8_t Length(CardField field) const;

  // The field's characters.
  std::string Get(CardField field) const;
  // Stores text in the field, cut to its capacity. Bytes after the new
  // characters keep what they held.
  void Set(CardField field, std::string_view text);

  // The field's length byte, followed by its capacity of character bytes.
  std::uint8_t* FieldBytes(CardField field) { return bytes.data() + FieldOffset(field); }
  const std::uint8_t* FieldBytes(CardField field) const { return bytes.data() + FieldOffset(field); }
};

// ---- Field list -----------------------------------------------------------

inline constexpr std::uint8_t kStringFieldType = 6;
inline constexpr std::size_t kFieldListAreaSize = 1000;
using FieldListArea = std::array<std::uint8_t, kFieldListAreaSize>;

constexpr FieldListArea MakeCardFieldList() {
  FieldListArea area{};
  for (int i = 0; i < kCardFieldCount; ++i) {
    area[2 * i] = kStringFieldType;
    area[2 * i + 1] = FieldSize(static_cast<CardField>(i));
  }
  return area;  // the end pair (0, 0) is already there
}

inline constexpr FieldListArea kCardFieldList = MakeCardFieldList();

// ---- File set -------------------------------------------------------------

// Holds one packed card on its way between CARD.DAT and a Card.
inline constexpr std::size_t kCardBufferSize = 10001;
// NOTEPAD.DAT: one fixed-length record of 24 lines of string[30].
inline constexpr std::uint16_t kNotePadRecordSize = 744;
// Every index holds string keys.
inline constexpr std::uint8_t kIndexKeyType = 6;

enum class CardIndex : std::uint8_t {
  LName,
  FName,
  Company,
  City,
  ZipCode,
  Code,
  Notes1,
  Notes2,
  Notes3,
  State,
  Phone,
  Addr1,
  Addr2,
  Tag,
};
inline constexpr int kIndexCount = 14;

struct IndexFile {
  CardIndex index;
  FileId file;
  CardField key_field;
  std::uint8_t key_length;  // the key field's stored size
};

// The file, key field and key length of one index.
const IndexFile& IndexOf(CardIndex index);
// The full name of the index's file, from the file-name table.
const std::string& IndexName(CardIndex index);

// OpenCardFile creates the missing indexes in this order.
inline constexpr std::array<CardIndex, kIndexCount> kOpenCardFileOrder = {
    CardIndex::LName,   CardIndex::FName,  CardIndex::Company, CardIndex::City,   CardIndex::Code,
    CardIndex::ZipCode, CardIndex::Notes1, CardIndex::Notes2,  CardIndex::Notes3, CardIndex::State,
    CardIndex::Phone,   CardIndex::Addr1,  CardIndex::Addr2,   CardIndex::Tag,
};

// The index rebuild re-creates all fourteen in this order...
inline constexpr std::array<CardIndex, kIndexCount> kRebuildCreateOrder = {
    CardIndex::Company, CardIndex::City,   CardIndex::Code,  CardIndex::ZipCode, CardIndex::Notes1,
    CardIndex::Notes2,  CardIndex::Notes3, CardIndex::Tag,   CardIndex::LName,   CardIndex::FName,
    CardIndex::State,   CardIndex::Phone,  CardIndex::Addr1, CardIndex::Addr2,
};

// ...and fills them in this order, which numbers its progress messages.
inline constexpr std::array<CardIndex, kIndexCount> kRebuildFillOrder = {
    CardIndex::LName,  CardIndex::FName,  CardIndex::Company, CardIndex::Addr1, CardIndex::Addr2,
    CardIndex::City,   CardIndex::State,  CardIndex::ZipCode, CardIndex::Phone, CardIndex::Notes1,
    CardIndex::Notes2, CardIndex::Notes3, CardIndex::Code,    CardIndex::Tag,
};

}  // namespace cardfile
