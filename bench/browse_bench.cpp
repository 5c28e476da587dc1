// Browsing a large card file, against SQLite, in one run.
//
// Makes a card file of N cards (100,000 by default) through the storage
// engine as the card store lays them out (CARD.DAT and the fourteen
// indexes), then runs the real browser on the headless host: the time from
// RunBrowser to the first card on the screen (opening the files, loading the
// whole browse list from LNAME.NDX, reading and drawing the first card), and
// the time of each Down key (the step in the browse list, reading and
// showing the next card). The peer is SQLite on the same cards in a table
// with an index on the last name doing the same work: open the database,
// read the full sorted list of ids into memory and the first card's row;
// each Down reads the next card of that list by its id.
//
// Each side runs several times: the first card's time is the best run's,
// the Down figure the median over all keys of all runs. The peak memory of
// the process follows the figures.
//
// Usage: browse_bench [--cards N] [--downs N] [--runs N] [--dir DIRECTORY]

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "browser/browser_run.h"
#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using cardfile::CardField;

struct Options {
  int cards = 100000;
  int downs = 2000;
  int runs = 3;
  std::string dir;
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Word(std::mt19937& random, int min, int max) {
  std::uniform_int_distribution<int> length(min, max);
  std::uniform_int_distribution<int> letter('A', 'Z');
  std::string word(static_cast<std::size_t>(length(random)), 'A');
  for (char& c : word) c = static_cast<char>(letter(random));
  return word;
}

struct SampleCard {
  std::string first, last, company, city, phone, address, state, zip, keywords;
};

std::vector<SampleCard> MakeSamples(int count) {
  std::mt19937 random(19930104);
  std::vector<SampleCard> cards;
  cards.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    cards.push_back({Word(random, 3, 12), Word(random, 4, 14), Word(random, 5, 30), Word(random, 4, 16),
                     std::to_string(5550000000LL + i),
                     std::to_string(i % 9000 + 1) + " " + Word(random, 4, 20), Word(random, 2, 2),
                     std::to_string(10000 + i % 89999), Word(random, 4, 40)});
  }
  return cards;
}

// The card store's AddCard without its browse-list rebuild per card (which
// would make building the file quadratic).
void MakeCardFile(const std::vector<SampleCard>& samples) {
  storage::SetMaxOpenFiles(16);  // every file of the card file stays open
  cardfile::OpenCardFile();
  cardfile::SetUpCardStore();
  cardfile::Card card;
  for (const SampleCard& s : samples) {
    card.Clear();
    card.Set(CardField::FirstName, s.first);
    card.Set(CardField::LastName, s.last);
    card.Set(CardField::Company, s.company);
    card.Set(CardField::City, s.city);
    card.Set(CardField::Phone, s.phone);
    card.Set(CardField::Address1, s.address);
    card.Set(CardField::State, s.state);
    card.Set(CardField::Zip, s.zip);
    card.Set(CardField::Note1, s.keywords);
    card.Set(CardField::Tag, "0");
    const std::int32_t record = cardfile::StoreCardRecord(card);
    for (int i = 0; i < cardfile::kIndexCount; ++i) {
      cardfile::InsertCardKey(static_cast<cardfile::CardIndex>(i), record, card);
    }
  }
  storage::FlushAllPages();
  storage::CloseAllFiles();
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
}

struct Figures {
  double first_card = 0;
  std::vector<double> downs;
};

Figures BrowseRun(int downs) {
  // Every run starts cold in the program (the system's file cache stays
  // warm for both sides).
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  platform::ScopedHeadlessHost host;
  Figures figures;
  const Clock::time_point start = Clock::now();
  Clock::time_point step = start;
  int done = 0;
  host->OnDry([&] {
    const Clock::time_point now = Clock::now();
    if (done == 0) {
      figures.first_card = std::chrono::duration<double>(now - start).count();
    } else {
      figures.downs.push_back(std::chrono::duration<double>(now - step).count());
    }
    step = Clock::now();
    host->PushKey(done++ < downs ? platform::keys::kDown : platform::keys::kCtrlQ);
  });
  try {
    browser::RunBrowser();
  } catch (const platform::ProgramEnd&) {
  }
  return figures;
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void MakeSqlite(const std::string& path, const std::vector<SampleCard>& samples) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE card(id INTEGER PRIMARY KEY, first TEXT, last TEXT, company TEXT,"
                     " city TEXT, phone TEXT); BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO card VALUES(?,?,?,?,?,?)", -1, &insert, nullptr), db, "prepare");
  int id = 0;
  for (const SampleCard& s : samples) {
    sqlite3_bind_int(insert, 1, ++id);
    const std::string* texts[] = {&s.first, &s.last, &s.company, &s.city, &s.phone};
    for (int i = 0; i < 5; ++i) sqlite3_bind_text(insert, i + 2, texts[i]->c_str(), -1, SQLITE_STATIC);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT; CREATE INDEX by_last ON card(last, id);", nullptr, nullptr, nullptr), db,
        "index");
  sqlite3_close(db);
}

Figures SqliteRun(const std::string& path, int downs) {
  Figures figures;
  const Clock::time_point start = Clock::now();
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  sqlite3_stmt* list = nullptr;
  sqlite3_stmt* card = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT id FROM card ORDER BY last, id", -1, &list, nullptr), db,
        "prepare list");
  Check(sqlite3_prepare_v2(db, "SELECT id, last, first, company, city, phone FROM card WHERE id = ?", -1,
                           &card, nullptr),
        db, "prepare card");
  std::vector<std::int64_t> ids;
  while (sqlite3_step(list) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(list, 0));
  std::size_t at = 0;
  std::size_t shown = 0;  // stands for drawing the card
  const auto read_card = [&] {
    if (at >= ids.size()) return;
    sqlite3_bind_int64(card, 1, ids[at]);
    if (sqlite3_step(card) == SQLITE_ROW) {
      for (int column = 1; column < 6; ++column) {
        const unsigned char* text = sqlite3_column_text(card, column);
        shown += text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
      }
    }
    sqlite3_reset(card);
  };
  read_card();
  figures.first_card = Since(start);
  for (int i = 0; i < downs; ++i) {
    const Clock::time_point step = Clock::now();
    if (at + 1 < ids.size()) ++at;
    read_card();
    figures.downs.push_back(Since(step));
  }
  if (shown == 0 && !ids.empty()) std::fprintf(stderr, "sqlite: the cards read were empty\n");
  sqlite3_finalize(list);
  sqlite3_finalize(card);
  sqlite3_close(db);
  return figures;
}

// The runs of one side: the best first card, every Down key.
Figures Runs(int runs, const std::function<Figures()>& run) {
  Figures all = run();
  for (int i = 1; i < runs; ++i) {
    Figures next = run();
    all.first_card = std::min(all.first_card, next.first_card);
    all.downs.insert(all.downs.end(), next.downs.begin(), next.downs.end());
  }
  return all;
}

double MedianDown(const Figures& f) {
  std::vector<double> sorted = f.downs;
  std::sort(sorted.begin(), sorted.end());
  return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Report(const char* who, const Figures& f) {
  std::vector<double> sorted = f.downs;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double d : sorted) sum += d;
  const double mean = sorted.empty() ? 0 : sum / static_cast<double>(sorted.size());
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  const double worst = sorted.empty() ? 0 : sorted.back();
  std::printf("%-8s first card %9.3f ms   Down: mean %8.4f ms  median %8.4f ms  max %8.4f ms  (%zu keys)\n",
              who, f.first_card * 1e3, mean * 1e3, median * 1e3, worst * 1e3, sorted.size());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cards") == 0) options.cards = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--downs") == 0) options.downs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) options.runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--dir") == 0) options.dir = argv[i + 1];
  }
  namespace fs = std::filesystem;
  const fs::path dir =
      options.dir.empty() ? fs::temp_directory_path() / "rizo3-browse-bench" : fs::path(options.dir);
  fs::remove_all(dir);
  fs::create_directories(dir);
  cardfile::ProgramFiles().SetProgramDir(dir.string());
  storage::SetSpillDirectory(dir.string() + "/");

  const std::vector<SampleCard> samples = MakeSamples(options.cards);
  Clock::time_point start = Clock::now();
  MakeCardFile(samples);
  std::printf("%d cards made in %.1f s\n", options.cards, Since(start));
  start = Clock::now();
  MakeSqlite((dir / "peer.sqlite").string(), samples);
  std::printf("SQLite peer made in %.1f s\n", Since(start));

  const Figures ours = Runs(options.runs, [&] { return BrowseRun(options.downs); });
  const long ours_peak = PeakKiB();
  const Figures theirs =
      Runs(options.runs, [&] { return SqliteRun((dir / "peer.sqlite").string(), options.downs); });
  Report("browser", ours);
  Report("sqlite", theirs);
  std::printf("ratio first_card ours/sqlite = %.2f\n", ours.first_card / theirs.first_card);
  std::printf("ratio down ours/sqlite = %.2f\n", MedianDown(ours) / MedianDown(theirs));
  std::printf("peak memory = %.1f MiB after ours, %.1f MiB after both\n", ours_peak / 1024.0,
              PeakKiB() / 1024.0);
  fs::remove_all(dir);
  return 0;
}
