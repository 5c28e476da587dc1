#include "storage/record_packing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using storage::FieldSpec;
using Bytes = std::vector<std::uint8_t>;

constexpr FieldSpec kTwoStrings[] = {{6, 26}, {6, 36}, {0, 0}};

TEST(RecordPacking, StringsTakeOnlyTheirCharacters) {
  Bytes record(62, 0xCC);
  record[0] = 3;
  record[1] = 'A';
  record[2] = 'B';
  record[3] = 'C';
  record[26] = 0;
  Bytes packed(62, 0);
  EXPECT_EQ(storage::PackFields(record, packed, kTwoStrings), 5);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 5), (Bytes{3, 'A', 'B', 'C', 0}));
  EXPECT_EQ(storage::PackedLength(packed, kTwoStrings), 5);

  // Unpacking over other data restores the strings and keeps what lies after them.
  Bytes target(62, 0x77);
  storage::UnpackFields(packed, target, kTwoStrings);
  EXPECT_EQ(Bytes(target.begin(), target.begin() + 4), (Bytes{3, 'A', 'B', 'C'}));
  EXPECT_EQ(target[4], 0x77);
  EXPECT_EQ(target[26], 0);
  EXPECT_EQ(target[27], 0x77);
}

TEST(RecordPacking, FullFieldsAndOtherTypesPackToTheRecordSize) {
  const FieldSpec fields[] = {{6, 4}, {1, 3}, {6, 2}, {0, 0}, {6, 9}};  // the 0 size ends the list
  EXPECT_EQ(storage::RecordSize(fields), 9u);
  Bytes record = {3, 'X', 'Y', 'Z', 7, 8, 9, 1, 'Q'};
  Bytes packed(9, 0);
  EXPECT_EQ(storage::PackFields(record, packed, fields), 9);
  EXPECT_EQ(packed, record);
  Bytes back(9, 0);
  storage::UnpackFields(packed, back, fields);
  EXPECT_EQ(back, record);

  const FieldSpec none[] = {{6, 0}};
  EXPECT_EQ(storage::PackFields(record, packed, none), 0);
  EXPECT_EQ(storage::PackedLength(packed, none), 0);
}

TEST(RecordPacking, ALengthByteThatClaimsTooMuchStaysInsideItsField) {
  const FieldSpec fields[] = {{6, 4}, {6, 4}, {0, 0}};
  Bytes record = {200, 'A', 'B', 'C', 1, 'D', 0, 0};
  Bytes packed(8, 0);
  EXPECT_EQ(storage::PackFields(record, packed, fields), 6);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 6), (Bytes{3, 'A', 'B', 'C', 1, 'D'}));

  Bytes damaged = {250, 'A', 'B'};  // packed bytes from a damaged record
  Bytes out(8, 0x11);
  storage::UnpackFields(damaged, out, fields);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 'A');
  EXPECT_EQ(out[3], 0x11);
}

}  // namespace
