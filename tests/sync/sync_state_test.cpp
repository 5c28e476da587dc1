// The sync state file: what is written reads back, and a damaged or cut
// file is known as such (and then treated as no state: a first sync).

#include "sync/sync_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "sync_fixture.h"

namespace {

carddav::SyncState SampleState() {
  carddav::SyncState state;
  state.collection = "https://dav.example.org/jane/book/";
  state.sync_token = "http://radicale.org/ns/sync/5e1";
  cardfile::Card full;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<cardfile::CardField>(i);
    full.Set(field, std::string(cardfile::FieldCapacity(field), static_cast<char>('A' + i)));
  }
  state.entries["u-1"] = {"u-1", "/jane/book/u-1.vcf", "\"etag-1\"", synctest::MakeCard("SMITH", "JOHN")};
  state.entries["u-2"] = {"u-2", "/jane/book/%C3%A9.vcf", "", full};
  state.entries["u-3"] = {"u-3", "/jane/book/u-3.vcf", "W/\"3\"", cardfile::Card()};
  return state;
}

void ExpectSame(const carddav::SyncState& a, const carddav::SyncState& b) {
  EXPECT_EQ(a.collection, b.collection);
  EXPECT_EQ(a.sync_token, b.sync_token);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (const auto& [uid, entry] : a.entries) {
    const carddav::StateEntry& other = b.entries.at(uid);
    EXPECT_EQ(entry.href, other.href);
    EXPECT_EQ(entry.etag, other.etag);
    EXPECT_TRUE(carddav::SameFields(entry.base, other.base));
    EXPECT_EQ(entry.base.Get(cardfile::CardField::Tag), other.base.Get(cardfile::CardField::Tag));
  }
}

TEST(SyncState, ReadsBackWhatWasWrittenAndKnowsEveryDamage) {
  const carddav::SyncState state = SampleState();
  const std::string bytes = carddav::EncodeState(state);
  std::optional<carddav::SyncState> back = carddav::DecodeState(bytes);
  ASSERT_TRUE(back.has_value());
  ExpectSame(state, *back);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(carddav::DecodeState(bytes.substr(0, length)).has_value()) << "cut to " << length;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string flipped = bytes;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
    EXPECT_FALSE(carddav::DecodeState(flipped).has_value()) << "byte " << at;
  }
  for (const auto& [uid, entry] : state.entries)
    EXPECT_LE(carddav::EncodeEntry(entry).size(), carddav::kMaxEntrySize);
}

TEST(SyncState, TheFileIsReplacedWholeAndAMissingOrDamagedOneIsNoState) {
  testsupport::TempDir dir;
  const std::string file = dir.file("SYNC.DAT");
  carddav::StateLoad load;
  EXPECT_TRUE(carddav::LoadState(file, load).entries.empty());
  EXPECT_EQ(load, carddav::StateLoad::kMissing);

  carddav::SaveState(file, SampleState());
  ExpectSame(SampleState(), carddav::LoadState(file, load));
  EXPECT_EQ(load, carddav::StateLoad::kLoaded);
  EXPECT_FALSE(std::filesystem::exists(file + ".new"));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);

  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
  EXPECT_TRUE(carddav::LoadState(file, load).entries.empty());
  EXPECT_EQ(load, carddav::StateLoad::kDamaged);
}

}  // namespace
