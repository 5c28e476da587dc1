// An index made in memory must be the file InsertKey makes from the same
// pairs, byte for byte: through leaf, index node and root splits, the bitmap
// moving up the file and growing a page, equal keys, keys of every kind.
#include "storage/btree_build.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storage/btree_index.h"
#include "storage/index_keys.h"
#include "storage/internal/index_cache.h"
#include "storage/page_pool.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

struct Case {
  const char* what;
  std::uint8_t key_length;
  std::uint8_t key_type;
  int pairs;
  int distinct;  // keys drawn from this many, so that some repeat
  // String keys: text every key starts with (a long one makes keys agree
  // far into their characters), or raw bytes for the whole key: any length
  // byte, also past the key's room, and bytes after the characters.
  const char* prefix = "";
  bool raw = false;
};

// The key of pair i: text for a string key, else a number's bytes.
Bytes KeyOf(const Case& c, std::mt19937& random) {
  const int value = static_cast<int>(random() % static_cast<unsigned>(c.distinct));
  if (c.key_type == storage::kKeyString && c.raw) {
    Bytes key(c.key_length, 0);
    std::mt19937 bytes(static_cast<unsigned>(value));
    key[0] = static_cast<std::uint8_t>(bytes() % (c.key_length + 3u));
    for (std::size_t i = 1; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>("\0AZ\xff"[bytes() % 4]);
    return key;
  }
  if (c.key_type == storage::kKeyString) {
    // Lengths vary, so that prefixes sort before longer keys.
    const std::string text = std::to_string(value * 7919 % 100003).substr(0, 1 + value % 5);
    return storage::StringKey(c.prefix + text, c.key_length);
  }
  Bytes key(c.key_length, 0);
  key[0] = static_cast<std::uint8_t>(value);
  key[1] = static_cast<std::uint8_t>(value >> 8);
  return key;
}

class IndexBuildTest : public StorageTest {};

TEST_F(IndexBuildTest, MakesTheFileInsertKeyMakes) {
  const Case cases[] = {
      {"no pairs", 10, storage::kKeyString, 0, 1},
      {"one leaf", 10, storage::kKeyString, 20, 15},
      {"one equal key throughout", 10, storage::kKeyString, 300, 1},
      {"many levels of string keys", 30, storage::kKeyString, 3000, 2000},
      {"one-character keys", 2, storage::kKeyString, 2000, 40},
      {"keys alike in their first 7 characters", 20, storage::kKeyString, 2000, 900, "ABCDEF"},
      {"keys alike in their first 15 characters", 40, storage::kKeyString, 2000, 900, "ABCDEFGHIJKLMN"},
      {"keys cut to their room", 12, storage::kKeyString, 2000, 900, "ABCDEFGH"},
      {"raw key bytes", 11, storage::kKeyString, 3000, 1500, "", true},
      {"unsigned 16-bit keys", 2, storage::kKeyUnsigned16, 2000, 600},
      // Two entries to a node: more than 4096 nodes, a second bitmap page.
      {"the longest keys", 245, storage::kKeyString, 1000, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::CreateIndex("PAGED.NDX", c.key_length, c.key_type);
    storage::CreateIndex("BUILT.NDX", c.key_length, c.key_type);
    storage::FlushAllPages();
    storage::DropFilePages("BUILT.NDX");
    std::mt19937 random(7);
    storage::IndexBuild build(c.key_length, c.key_type);
    std::vector<Bytes> keys;
    for (int i = 1; i <= c.pairs; ++i) {
      const Bytes& key = keys.emplace_back(KeyOf(c, random));
      storage::InsertKey("PAGED.NDX", i, std::span<const std::uint8_t>(key));
      // A key without its trailing zeros is padded as InsertKey pads it.
      std::size_t length = key.size();
      while (i % 2 && length > 0 && key[length - 1] == 0) --length;
      build.Insert(i, std::span<const std::uint8_t>(key).first(length));
      // A record-number cache made before the last pairs went in is made
      // again for the file.
      if (i == c.pairs / 2) build.MakeRecordCache();
    }
    EXPECT_LE(build.page_count() * std::size_t{512}, build.held_bytes());
    if (c.key_length == 245) {
      EXPECT_GT(build.page_count(), 4096 + 3) << "one bitmap page holds every node";
    }
    EXPECT_EQ(storage::IndexBuildBytes(), build.held_bytes());
    storage::WriteBuiltIndex("BUILT.NDX", build);
    storage::FlushAllPages();
    EXPECT_TRUE(FileBytes("BUILT.NDX") == FileBytes("PAGED.NDX")) << "the built file differs";

    // Updates after the build find the entries where the file has them.
    for (int i = 1; i <= c.pairs; i += 97) {
      for (const char* name : {"PAGED.NDX", "BUILT.NDX"}) {
        storage::DeleteKey(name, i, std::span<const std::uint8_t>(keys[static_cast<std::size_t>(i) - 1]));
        storage::InsertKey(name, i + c.pairs, std::span<const std::uint8_t>(keys[0]));
      }
    }
    storage::FlushAllPages();
    EXPECT_TRUE(FileBytes("BUILT.NDX") == FileBytes("PAGED.NDX")) << "the files differ after updates";
  }
  EXPECT_EQ(storage::IndexBuildBytes(), 0u);
}

}  // namespace
}  // namespace storagetest
