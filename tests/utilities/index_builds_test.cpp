// Index builds on worker threads: each comes back as the same build made
// alone, in task order, and all builds alive together stay within the share,
// also when later builds must give their memory to the first and when one
// alone would pass the share.
#include "utilities/index_builds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "storage/index_keys.h"

namespace {

using utilities::IndexBuilds;

constexpr std::uint8_t kKeyLength = 60;

// Pair i of task t: the keys come in no order, some repeat.
std::vector<std::uint8_t> KeyOf(int t, int i) {
  return storage::StringKey(std::to_string((i * 7919 + t * 104729) % 5003), kKeyLength);
}

std::size_t Fill(int t, int pairs, storage::IndexBuild& build,
                 const std::function<bool(std::size_t bytes)>& may_grow, std::atomic<std::size_t>* most) {
  int i = 0;
  for (; i < pairs && may_grow(build.BytesAfterNextInsert()); ++i) {
    build.Insert(i + 1, KeyOf(t, i));
    std::size_t seen = most->load();
    const std::size_t now = storage::IndexBuildBytes();
    while (now > seen && !most->compare_exchange_weak(seen, now)) {
    }
  }
  return static_cast<std::size_t>(i);
}

std::vector<std::uint8_t> BytesOf(storage::IndexBuild& build) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t p = 0; p < build.page_count(); ++p) {
    const std::uint8_t* page = build.Page(p);
    bytes.insert(bytes.end(), page, page + 512);
  }
  return bytes;
}

TEST(IndexBuilds, GiveEachTaskItsBuildInOrderWithinTheShare) {
  // About 60, 150 and 700 pages; the share takes about 400.
  const std::vector<int> pairs = {300, 700, 300, 3500, 700, 300, 700, 300};
  const std::size_t share = 6 * storage::IndexBuild::kFirstBytes;
  struct Case {
    const char* what;
    int threads;
    bool speculate;
  };
  for (const Case c : {Case{"the caller alone", 0, false}, Case{"four threads", 4, false},
                       Case{"four threads speculating", 4, true}}) {
    SCOPED_TRACE(c.what);
    std::atomic<std::size_t> most{0};
    std::vector<std::vector<std::uint8_t>> files;
    std::vector<std::size_t> entered;
    {
      IndexBuilds builds(
          static_cast<int>(pairs.size()), share, c.threads,
          [](int) { return std::make_unique<storage::IndexBuild>(kKeyLength, storage::kKeyString); },
          [&](int t, storage::IndexBuild& build, const std::function<bool(std::size_t)>& may_grow) {
            return Fill(t, pairs[static_cast<std::size_t>(t)], build, may_grow, &most);
          },
          c.speculate);
      for (int t = 0; t < static_cast<int>(pairs.size()); ++t) {
        IndexBuilds::Built built = builds.Take(t);
        ASSERT_TRUE(built.build);
        files.push_back(BytesOf(*built.build));
        entered.push_back(built.entered);
        built.build.reset();
        builds.Release(t);
      }
    }
    EXPECT_LE(most.load(), share);
    EXPECT_GT(most.load(), share / 2);
    for (std::size_t t = 0; t < pairs.size(); ++t) {
      if (pairs[t] > 3000) {
        EXPECT_LT(entered[t], 3500u) << "a build alone past the share stops";
        EXPECT_GT(entered[t], 1000u);
      } else {
        EXPECT_EQ(static_cast<int>(entered[t]), pairs[t]);
      }
      // The same build made alone, as far as this one got.
      storage::IndexBuild alone(kKeyLength, storage::kKeyString);
      std::atomic<std::size_t> ignored{0};
      Fill(
          static_cast<int>(t), static_cast<int>(entered[t]), alone, [](std::size_t) { return true; },
          &ignored);
      EXPECT_TRUE(BytesOf(alone) == files[t]) << "task " << t;
    }
  }
  EXPECT_EQ(storage::IndexBuildBytes(), 0u);
}

TEST(IndexBuilds, StartNoLaterBuildThatIsLikelyToBeStoppedForTheFrontOne) {
  // Builds of one size, two of which fit the share but not three: without
  // speculating, no later one starts that would have to give way, so each
  // build is made once.
  constexpr int kPairs = 700;
  std::size_t size = 0;
  {
    storage::IndexBuild alone(kKeyLength, storage::kKeyString);
    std::atomic<std::size_t> ignored{0};
    Fill(
        0, kPairs, alone,
        [&](std::size_t bytes) {
          size = std::max(size, bytes);
          return true;
        },
        &ignored);
  }
  constexpr int kTasks = 8;
  std::atomic<int> made{0};
  std::atomic<std::size_t> most{0};
  {
    IndexBuilds builds(
        kTasks, size * 5 / 2, 4,
        [&](int) {
          ++made;
          return std::make_unique<storage::IndexBuild>(kKeyLength, storage::kKeyString);
        },
        [&](int, storage::IndexBuild& build, const std::function<bool(std::size_t)>& may_grow) {
          return Fill(0, kPairs, build, may_grow, &most);
        },
        /*speculate=*/false);
    for (int t = 0; t < kTasks; ++t) {
      IndexBuilds::Built built = builds.Take(t);
      ASSERT_TRUE(built.build);
      EXPECT_EQ(built.entered, static_cast<std::size_t>(kPairs));
      built.build.reset();
      builds.Release(t);
    }
  }
  EXPECT_EQ(made.load(), kTasks) << "a build was stopped and made again";
  EXPECT_LE(most.load(), size * 5 / 2);
}

}  // namespace
