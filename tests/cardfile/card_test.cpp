#include "cardfile/card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cardfile {
namespace {

struct FieldPlace {
  CardField field;
  std::size_t offset;
  std::uint8_t size;
};

// Offsets and stored sizes of the record, added up from its field widths.
const std::vector<FieldPlace> kPlaces = {
    {CardField::FirstName, 0, 26}, {CardField::LastName, 26, 26},  {CardField::Company, 52, 36},
    {CardField::Address1, 88, 36}, {CardField::Address2, 124, 36}, {CardField::City, 160, 21},
    {CardField::State, 181, 3},    {CardField::Zip, 184, 11},      {CardField::Phone, 195, 15},
    {CardField::Note1, 210, 48},   {CardField::Note2, 258, 48},    {CardField::Note3, 306, 48},
    {CardField::Code, 354, 2},     {CardField::Tag, 356, 2},       {BackLines(1), 358, 60},
    {BackLines(2), 418, 60},       {BackLines(10), 898, 60},       {BackLines(11), 958, 60},
};

TEST(CardLayout, FieldsLieAtTheirOffsetsWithTheirSizes) {
  EXPECT_EQ(sizeof(Card), kCardSize);
  for (const FieldPlace& place : kPlaces) {
    SCOPED_TRACE(static_cast<int>(place.field));
    EXPECT_EQ(FieldOffset(place.field), place.offset);
    EXPECT_EQ(FieldSize(place.field), place.size);
    Card card;
    EXPECT_EQ(card.FieldBytes(place.field), card.bytes.data() + place.offset);
  }
}

TEST(Card, EmptyCardIsAllZeroBytesAndEveryFieldEmpty) {
  Card card;
  card.Set(CardField::Company, "ACME");
  card.Set(BackLines(11), "last line");
  card.Clear();
  for (std::uint8_t byte : card.bytes) ASSERT_EQ(byte, 0);
  for (int i = 0; i < kCardFieldCount; ++i) EXPECT_EQ(card.Get(static_cast<CardField>(i)), "");
}

TEST(Card, FullCardFillsEveryFieldToItsCapacityWithoutTouchingItsNeighbours) {
  Card card;
  // Each field gets more text than it holds, in a letter of its own.
  for (int i = 0; i < kCardFieldCount; ++i) {
    const auto field = static_cast<CardField>(i);
    card.Set(field, std::string(70, static_cast<char>('A' + i)));
  }
  for (int i = 0; i < kCardFieldCount; ++i) {
    const auto field = static_cast<CardField>(i);
    const std::size_t offset = FieldOffset(field);
    const std::uint8_t capacity = FieldCapacity(field);
    SCOPED_TRACE(i);
    EXPECT_EQ(card.bytes[offset], capacity);
    EXPECT_EQ(card.Get(field), std::string(capacity, static_cast<char>('A' + i)));
  }
  EXPECT_EQ(card.bytes[kCardSize - 1], 'A' + 24);
}

TEST(Card, ShorterTextSetsTheLengthAndLeavesTheRestOfTheField) {
  Card card;
  card.Set(CardField::City, "SPRINGFIELD");
  card.Set(CardField::City, "AMES");
  const std::uint8_t* raw = card.FieldBytes(CardField::City);
  EXPECT_EQ(raw[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 1), 11), "AMESNGFIELD");
  EXPECT_EQ(card.Get(CardField::City), "AMES");
}

TEST(Card, DamagedLengthByteReadsNoFurtherThanTheField) {
  Card card;
  card.Set(CardField::State, "IA");
  card.Set(CardField::Zip, "50010");
  card.bytes[FieldOffset(CardField::State)] = 200;
  card.bytes[FieldOffset(BackLines(11))] = 255;
  EXPECT_EQ(card.Length(CardField::State), 2);
  EXPECT_EQ(card.Get(CardField::State), "IA");
  EXPECT_EQ(card.Get(BackLines(11)).size(), 59u);
}

TEST(CardFieldList, HoldsTwentyFiveStringPairsAndTheEndPairInAZeroFilledArea) {
  const std::vector<std::uint8_t> sizes = {26, 26, 36, 36, 36, 21, 3,  11, 15, 48, 48, 48, 2,
                                           2,  60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
  ASSERT_EQ(kCardFieldList.size(), 1000u);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(kCardFieldList[2 * i], 6) << "pair " << i;
    EXPECT_EQ(kCardFieldList[2 * i + 1], sizes[i]) << "pair " << i;
  }
  for (std::size_t i = 50; i < kCardFieldList.size(); ++i) ASSERT_EQ(kCardFieldList[i], 0) << i;
}

std::vector<std::string> Files(const std::array<CardIndex, kIndexCount>& order) {
  std::vector<std::string> names;
  for (CardIndex index : order) names.emplace_back(BareFileName(IndexOf(index).file));
  return names;
}

TEST(CardFileSet, EveryIndexHasItsFileKeyFieldAndKeyLength) {
  struct Row {
    CardIndex index;
    std::string file;
    CardField field;
    int key_length;
  };
  const std::vector<Row> rows = {
      {CardIndex::LName, "LNAME.NDX", CardField::LastName, 26},
      {CardIndex::FName, "FNAME.NDX", CardField::FirstName, 26},
      {CardIndex::Company, "COMPANY.NDX", CardField::Company, 36},
      {CardIndex::City, "CITY.NDX", CardField::City, 21},
      {CardIndex::ZipCode, "ZIPCODE.NDX", CardField::Zip, 11},
      {CardIndex::Code, "CODE.NDX", CardField::Code, 2},
      {CardIndex::Notes1, "NOTES1.NDX", CardField::Note1, 48},
      {CardIndex::Notes2, "NOTES2.NDX", CardField::Note2, 48},
      {CardIndex::Notes3, "NOTES3.NDX", CardField::Note3, 48},
      {CardIndex::State, "STATE.NDX", CardField::State, 3},
      {CardIndex::Phone, "PHONE.NDX", CardField::Phone, 15},
      {CardIndex::Addr1, "ADDR1.NDX", CardField::Address1, 36},
      {CardIndex::Addr2, "ADDR2.NDX", CardField::Address2, 36},
      {CardIndex::Tag, "TAG.NDX", CardField::Tag, 2},
  };
  for (const Row& row : rows) {
    const IndexFile& entry = IndexOf(row.index);
    EXPECT_EQ(entry.index, row.index);
    EXPECT_EQ(BareFileName(entry.file), row.file);
    EXPECT_EQ(entry.key_field, row.field) << row.file;
    EXPECT_EQ(entry.key_length, row.key_length) << row.file;
  }
}

TEST(CardFileSet, CreationAndFillOrders) {
  EXPECT_EQ(Files(kOpenCardFileOrder),
            (std::vector<std::string>{"LNAME.NDX", "FNAME.NDX", "COMPANY.NDX", "CITY.NDX", "CODE.NDX",
                                      "ZIPCODE.NDX", "NOTES1.NDX", "NOTES2.NDX", "NOTES3.NDX", "STATE.NDX",
                                      "PHONE.NDX", "ADDR1.NDX", "ADDR2.NDX", "TAG.NDX"}));
  EXPECT_EQ(Files(kRebuildCreateOrder),
            (std::vector<std::string>{"COMPANY.NDX", "CITY.NDX", "CODE.NDX", "ZIPCODE.NDX", "NOTES1.NDX",
                                      "NOTES2.NDX", "NOTES3.NDX", "TAG.NDX", "LNAME.NDX", "FNAME.NDX",
                                      "STATE.NDX", "PHONE.NDX", "ADDR1.NDX", "ADDR2.NDX"}));
  EXPECT_EQ(Files(kRebuildFillOrder),
            (std::vector<std::string>{"LNAME.NDX", "FNAME.NDX", "COMPANY.NDX", "ADDR1.NDX", "ADDR2.NDX",
                                      "CITY.NDX", "STATE.NDX", "ZIPCODE.NDX", "PHONE.NDX", "NOTES1.NDX",
                                      "NOTES2.NDX", "NOTES3.NDX", "CODE.NDX", "TAG.NDX"}));
}

}  // namespace
}  // namespace cardfile
