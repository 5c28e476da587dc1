#include "cardfile/held_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cardfile/packed_card.h"
#include "support/card_file_fixture.h"
#include "support/full_width_card.h"

namespace {

using namespace cardfiletest;

using Key = std::vector<std::uint8_t>;

Key Bytes(std::span<const std::uint8_t> key) { return Key(key.begin(), key.end()); }

class HeldKeysTest : public CardFileTest {};

TEST_F(HeldKeysTest, KeysOfACardInMemoryAreTheKeysOfItsStoredRecord) {
  struct Case {
    const char* what;
    cardfile::Card card;
  };
  std::vector<Case> cases;
  cases.push_back({"every field empty", cardfile::Card{}});
  cases.push_back({"every field full", testsupport::FullWidthCard()});
  cases.push_back(
      {"bytes after the characters (a longer text overwritten)", [] {
         cardfile::Card card = MakeCard({{CardField::LastName, "SMITHSONIAN"}, {CardField::City, "SALEM"}});
         card.Set(CardField::LastName, "LEE");
         card.Set(CardField::City, "");
         return card;
       }()});
  cases.push_back({"characters that are zero bytes, at the end and inside", [] {
                     cardfile::Card card;
                     card.Set(CardField::Company, std::string("AC\0ME\0\0", 7));
                     card.Set(CardField::Code, std::string("\0", 1));
                     return card;
                   }()});
  cases.push_back({"a length byte above the capacity", [] {
                     cardfile::Card card = MakeCard({{CardField::State, "MA"}});
                     card.FieldBytes(CardField::State)[0] = 200;
                     return card;
                   }()});

  // From the card in memory and from its stored form alike.
  cardfile::HeldKeys held;
  cardfile::HeldKeys from_packed;
  std::vector<cardfile::Card> stored;
  for (const Case& c : cases) {
    const std::int32_t record = cardfile::StoreCardRecord(c.card);
    ASSERT_TRUE(held.Add(record, c.card, std::size_t{1} << 20)) << c.what;
    std::array<std::uint8_t, cardfile::kCardSize> packed;
    ASSERT_TRUE(from_packed.AddPacked(record, cardfile::PackCard(c.card, packed), std::size_t{1} << 20));
    stored.emplace_back();
    cardfile::LoadCard(record, stored.back());
  }
  EXPECT_EQ(from_packed.bytes(), held.bytes());
  for (int i = 0; i < cardfile::kIndexCount; ++i) {
    const CardIndex index = static_cast<CardIndex>(i);
    cardfile::HeldKeys::Reader keys(held, index);
    cardfile::HeldKeys::Reader packed_keys(from_packed, index);
    for (std::size_t n = 0; n < cases.size(); ++n) {
      const Key want = Bytes(cardfile::CardKey(stored[n], index));
      EXPECT_EQ(Bytes(keys.Next()), want) << cases[n].what << ", " << IndexName(index);
      EXPECT_EQ(Bytes(packed_keys.Next()), want) << cases[n].what << ", packed, " << IndexName(index);
    }
  }
}

TEST_F(HeldKeysTest, AStoredFormCutShortGivesTheKeysOfTheCardItUnpacksTo) {
  const cardfile::Card card = MakeCard(
      {{CardField::FirstName, "ANN"}, {CardField::LastName, "SMITHSONIAN"}, {CardField::Company, "ACME"}});
  std::array<std::uint8_t, cardfile::kCardSize> buffer;
  const std::span<const std::uint8_t> packed = cardfile::PackCard(card, buffer);
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{14}, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    cardfile::Card unpacked;
    cardfile::UnpackCard(packed.first(cut), unpacked);
    cardfile::HeldKeys from_card;
    cardfile::HeldKeys from_packed;
    ASSERT_TRUE(from_card.Add(1, unpacked, 4096));
    ASSERT_TRUE(from_packed.AddPacked(1, packed.first(cut), 4096));
    EXPECT_EQ(from_packed.bytes(), from_card.bytes());
    for (int i = 0; i < cardfile::kIndexCount; ++i) {
      cardfile::HeldKeys::Reader a(from_card, static_cast<CardIndex>(i));
      cardfile::HeldKeys::Reader b(from_packed, static_cast<CardIndex>(i));
      EXPECT_EQ(Bytes(b.Next()), Bytes(a.Next())) << i;
    }
  }
}

TEST_F(HeldKeysTest, OutOfOrderRecordsAndKeysPastTheLimitLeaveNothingHeld) {
  const cardfile::Card card = MakeCard({{CardField::LastName, "SMITH"}});
  constexpr std::size_t kOneCard = 4 + 14 + 6;  // number, a length byte per key, "SMITH" with its length
  constexpr std::size_t kRoomy = 100 * kOneCard;
  const auto holding = [&](const std::vector<std::int32_t>& records) {
    cardfile::HeldKeys keys;
    for (std::int32_t r : records) EXPECT_TRUE(keys.Add(r, card, kRoomy));
    return keys;
  };

  cardfile::HeldKeys keys = holding({2, 5});
  EXPECT_EQ(keys.bytes(), 2 * kOneCard);
  EXPECT_FALSE(keys.Add(5, card, kRoomy));  // not above every record held
  EXPECT_TRUE(keys.records().empty());
  EXPECT_EQ(keys.bytes(), 0u);

  keys = holding({1, 2});
  EXPECT_FALSE(keys.Add(3, card, 3 * kOneCard - 1));
  EXPECT_TRUE(keys.records().empty());

  struct Case {
    const char* what;
    std::vector<std::int32_t> first, later;
    std::size_t limit;
    std::vector<std::int32_t> held;  // empty: refused
  };
  const Case cases[] = {
      {"later records after the first", {1, 2}, {4, 9}, kRoomy, {1, 2, 4, 9}},
      {"into nothing held", {}, {4, 9}, kRoomy, {4, 9}},
      {"nothing later", {1, 2}, {}, kRoomy, {1, 2}},
      {"a later record not above the first", {1, 4}, {4, 9}, kRoomy, {}},
      {"together past the limit", {1, 2}, {4, 9}, 4 * kOneCard - 1, {}},
      {"alone past the limit", {}, {4, 9}, 2 * kOneCard - 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cardfile::HeldKeys first = holding(c.first);
    cardfile::HeldKeys later = holding(c.later);
    EXPECT_EQ(first.Append(std::move(later), c.limit), !c.held.empty());
    EXPECT_EQ(first.records(), c.held);
    EXPECT_EQ(first.bytes(), c.held.size() * kOneCard);
    // NOLINTNEXTLINE(bugprone-use-after-move): what Append leaves is checked
    EXPECT_TRUE(later.records().empty());
    cardfile::HeldKeys::Reader names(first, CardIndex::LName);
    for (std::size_t n = 0; n < c.held.size(); ++n)
      EXPECT_EQ(Bytes(names.Next()), Bytes(cardfile::CardKey(card, CardIndex::LName)));
  }
}

}  // namespace
