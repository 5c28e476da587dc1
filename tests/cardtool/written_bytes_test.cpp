// The files the import and the index rebuild write, against digests of the
// files a plain page-by-page build of cardtool wrote from the same input.
// However the import, the rebuild and the pool go about their work (memory
// held for a batch, runs of writes, read-ahead, caches), every byte of every
// file must come out as it did. On a mismatch, bench/compare_bytes.sh shows
// which files differ between two builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardtool_fixture.h"
#include "platform/file_fault.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "support/card_file_fixture.h"

namespace cardtooltest {
namespace {

namespace fs = std::filesystem;
using cardfile::CardField;

// A comma-delimited file of `count` cards in the export's column order: few
// last names, cities and states, so that the indexes hold long runs of equal
// keys; some fields empty, some lower case and some code-page letters for
// the import to capitalize.
void WriteCards(const std::string& name, int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto word = [&](int min, int max) {
    std::string w(static_cast<std::size_t>(min + static_cast<int>(random() % (max - min + 1))), 'A');
    for (char& c : w) c = static_cast<char>((random() % 7 == 0 ? 'a' : 'A') + random() % 26);
    if (random() % 40 == 0) w += '\x81';  // u with diaeresis
    return w;
  };
  auto words = [&](int n, int min, int max) {
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) list.push_back(word(min, max));
    return list;
  };
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
    return d;
  };
  const std::vector<std::string> last = words(std::max(count / 6, 1), 3, 12);
  const std::vector<std::string> first = words(200, 3, 9);
  const std::vector<std::string> company = words(std::max(count / 20, 1), 5, 24);
  const std::vector<std::string> city = words(150, 4, 14);
  const std::vector<std::string> state = words(20, 2, 2);
  auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
  auto sometimes = [&](unsigned percent, const std::string& text) {
    return random() % 100 < percent ? text : std::string();
  };
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < count; ++i) {
    const std::string fields[] = {
        pick(last),
        pick(first),
        sometimes(60, pick(company)),
        std::to_string(1 + random() % 9999) + " " + word(4, 12) + " ST",
        sometimes(15, "SUITE " + std::to_string(1 + random() % 500)),
        pick(city),
        pick(state),
        digits(random() % 3 ? 5 : 9),
        sometimes(80, "(" + digits(3) + ")" + digits(3) + "-" + digits(4)),
        sometimes(70, word(4, 10) + " " + word(4, 10)),
        sometimes(30, word(4, 10)),
        sometimes(10, word(4, 30)),
        std::string(1, static_cast<char>('A' + random() % 8)),
    };
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "\"" : ",\"") + field + "\"";
    out << line << "\r\n";
  }
}

// FNV-1a over each file's name, length and bytes, in name order; and one
// line per file for the failure message. The UIDs' file is left out unless
// asked for: its UIDs are random, and the plain paged build had none.
struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  std::string files;
};

// Every file in the directory but the journal, which is there while the card
// file is open and is no part of its bytes, and (unless `with_uids`) the UIDs.
Digest DigestOf(const fs::path& dir, bool with_uids = false) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == cardfile::kJournalBareName) continue;
    if (with_uids || name != cardfile::BareFileName(cardfile::FileId::CardUid)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  Digest all;
  auto mix = [](std::uint64_t& h, const std::string& bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  };
  for (const std::string& name : names) {
    std::ifstream in(dir / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint64_t one = 14695981039346656037ull;
    mix(one, bytes);
    mix(all.value, name + '\0' + std::to_string(bytes.size()) + '\0');
    mix(all.value, bytes);
    char line[96];
    std::snprintf(line, sizeof line, "  %-12s %9zu bytes  %016llx\n", name.c_str(), bytes.size(),
                  static_cast<unsigned long long>(one));
    all.files += line;
  }
  return all;
}

using WrittenBytes = CardtoolTest;

TEST_F(WrittenBytes, ImportsAndARebuildWriteTheFilesOfThePlainPagedBuild) {
  const std::string first = (dir_.path() / "first.txt").string();
  const std::string second = (dir_.path() / "second.txt").string();
  WriteCards(first, 4000, 20261222);
  WriteCards(second, 1500, 7);
  const std::string cards = (dir_.path() / "cards").string();
  struct Step {
    const char* what;
    std::vector<std::string> words;
    std::uint64_t digest;
  };
  const Step steps[] = {
      {"an import into a new card file", {"import", first, cards}, 0x751908fd683ae27eull},
      {"the same file appended", {"import", first, cards}, 0x50b94a81706bbe2cull},
      {"a second file appended", {"import", second, cards}, 0x99f2c896971fc6d0ull},
      {"the indexes rebuilt", {"reindex", cards}, 0x99f2c896971fc6d0ull},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(Run(step.words), 0) << err_.str();
    const Digest digest = DigestOf(cards);
    EXPECT_EQ(digest.value, step.digest) << std::hex << "0x" << digest.value << "\n" << digest.files;
  }
}

// Cards added one at a time as the browser adds them, saved now and then:
// at every save the files are those of the plain paged path (two slots,
// write-through, no batching), however a larger pool held and wrote the
// pages in between (the data file's tables and the indexes' bitmaps moving
// up as the files grow, pages replaced, writes owed).
TEST_F(WrittenBytes, CardAddsSaveTheFilesOfThePlainPagedPath) {
  struct Pool {
    std::uint16_t pages;
    bool write_through, batching;
  };
  const Pool pools[] = {{2, true, false}, {12, false, true}, {4000, false, true}};
  std::vector<std::vector<Digest>> saves;
  for (const Pool& pool : pools) {
    const fs::path cards = dir_.path() / ("pool" + std::to_string(pool.pages));
    fs::create_directories(cards);
    cardfile::ProgramFiles().SetProgramDir(cards.string() + "/");
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::SeedCardUids(1222);  // the same UIDs in every pool
    cardfile::OpenCardFile();
    storage::SetPoolSize(pool.pages);
    storage::SetWriteThrough(pool.write_through);
    storage::SetBatching(pool.batching);
    platform::ArmStop({});  // counting only: the syncs are not waited for
    std::mt19937 random(1222);
    auto word = [&](int length) {
      std::string w;
      for (int i = 0; i < length; ++i) w += static_cast<char>('A' + random() % 26);
      return w;
    };
    std::vector<Digest> at_saves;
    for (int i = 1; i <= 900; ++i) {
      cardfile::Store().card = cardfiletest::MakeCard({{CardField::LastName, word(2 + random() % 2)},
                                                       {CardField::FirstName, word(3 + random() % 6)},
                                                       {CardField::Company, random() % 2 ? word(12) : ""},
                                                       {CardField::Address1, word(20)},
                                                       {CardField::City, word(1 + random() % 2)},
                                                       {CardField::State, word(2)},
                                                       {CardField::Phone, word(10)},
                                                       {CardField::Note1, word(6)},
                                                       {CardField::Code, word(1)}});
      cardfile::AddCard();
      if (i % 300 == 0) {
        cardfile::SaveToDisk();
        at_saves.push_back(DigestOf(cards, true));
      }
    }
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    platform::DisarmStop();
    at_saves.push_back(DigestOf(cards, true));
    saves.push_back(at_saves);
  }
  for (std::size_t k = 1; k < saves.size(); ++k) {
    SCOPED_TRACE("a pool of " + std::to_string(pools[k].pages) + " pages");
    for (std::size_t n = 0; n < saves[0].size(); ++n) {
      EXPECT_EQ(saves[k][n].value, saves[0][n].value) << "save " << n << "\n"
                                                      << saves[k][n].files << "plain:\n"
                                                      << saves[0][n].files;
    }
  }
  cardfile::ProgramFiles().SetProgramDir("");
}

}  // namespace
}  // namespace cardtooltest
