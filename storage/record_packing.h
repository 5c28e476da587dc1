// Packing records by a field list.
//
// A field list describes a record in memory as (type, size) pairs in field
// order, ended by a pair whose size is 0 (or by the end of the list; at most
// 1000 pairs count). Type 6 is a string field of `size` bytes: a length byte
// L and L characters. Any other type is copied byte for byte.
//
// The packed form holds the fields one after another: a string field as its
// length byte and exactly L characters, any other field as all its bytes.
// Unpacking puts each field back at its place; the bytes of a string field
// after its characters keep what the record held.
//
// Copies stay inside the spans given: a string whose length byte claims more
// characters than its field (or the packed bytes) hold is cut to what fits.
#pragma once

#include <cstdint>
#include <span>

namespace storage {

struct FieldSpec {
  std::uint8_t type;
  std::uint8_t size;
};

inline constexpr std::uint8_t kStringField = 6;
inline constexpr int kMaxFieldPairs = 1000;

using FieldList = std::span<const FieldSpec>;

// The in-memory size of a record: the sum of the field sizes.
std::size_t RecordSize(FieldList fields);

// Packs `record` into `packed` and returns the packed length.
std::uint16_t PackFields(std::span<const std::uint8_t> record, std::span<std::uint8_t> packed,
                         FieldList fields);
void UnpackFields(std::span<const std::uint8_t> packed, std::span<std::uint8_t> record, FieldList fields);
// The number of bytes a walk over the packed form takes.
std::uint16_t PackedLength(std::span<const std::uint8_t> packed, FieldList fields);

}  // namespace storage
