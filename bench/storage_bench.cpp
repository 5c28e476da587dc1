// The index of the storage engine against SQLite, in one run.
//
// Inserts pseudo-random string keys (key length 26, duplicates included)
// into an index through the page pool, then lists every entry (FindKeys
// condition 0) and the entries whose key contains a text (MatchKeys mode 1).
// SQLite does the same work on a covering table, (key, record) as its
// primary key WITHOUT ROWID, as a user tuning it for this work would make
// it: every entry read from the one tree, no table row looked up per entry.
// Inserts in one transaction, no journal, no syncing (the index file here is
// not protected by a journal either), a page cache as large as our pool. Each step's time includes writing
// its data out, and is the best of a few runs, so other work on the machine disturbs it less.
//
// Usage: storage_bench [--keys N] [--pool PAGES] [--runs N] [--dir DIRECTORY]

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"

namespace {

constexpr int kKeyLength = 26;
constexpr const char* kContainsText = "QZ";

struct Options {
  int keys = 200000;
  int pool = 65535;
  int runs = 3;
  std::string dir;
};

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Keys of 6 to 25 capital letters drawn from 3/4 as many distinct ones, so
// nearly half of them repeat an earlier key.
std::vector<std::string> MakeKeys(int count) {
  std::mt19937 random(20240601);
  std::vector<std::string> distinct(static_cast<std::size_t>(count) * 3 / 4 + 1);
  for (std::string& key : distinct) {
    std::size_t length = 6 + random() % 20;
    for (std::size_t i = 0; i < length; ++i) key += static_cast<char>('A' + random() % 26);
  }
  std::vector<std::string> keys(static_cast<std::size_t>(count));
  for (std::string& key : keys) key = distinct[random() % distinct.size()];
  return keys;
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Exec(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

// Collects the first column of every row.
std::vector<std::int32_t> Rows(sqlite3* db, const char* sql, const char* text) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, sql);
  if (text) sqlite3_bind_text(statement, 1, text, -1, SQLITE_STATIC);
  std::vector<std::int32_t> rows;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) rows.push_back(sqlite3_column_int(statement, 0));
  Check(rc, db, sql);
  sqlite3_finalize(statement);
  return rows;
}

std::size_t Drain(storage::RecordList& list) {
  std::size_t count = 0;
  for (std::int32_t n = storage::FirstInList(list); n != 0; n = storage::NextInList(list)) ++count;
  storage::ClearList(list);
  return count;
}

struct Times {
  double insert = 0, scan = 0, contains = 0;
  std::size_t scanned = 0, matched = 0;
};

// The best time of each step over the runs.
Times Best(int runs, const std::function<Times()>& run) {
  Times best = run();
  for (int i = 1; i < runs; ++i) {
    Times t = run();
    best.insert = std::min(best.insert, t.insert);
    best.scan = std::min(best.scan, t.scan);
    best.contains = std::min(best.contains, t.contains);
  }
  return best;
}

Times RunOurs(const std::vector<std::string>& keys, const Options& options) {
  const std::string name = options.dir + "/BENCH.NDX";
  storage::ResetStorageEngine();
  storage::SetMaxOpenFiles(10);
  storage::SetPoolSize(static_cast<std::uint16_t>(options.pool));
  storage::SetSpillDirectory(options.dir + "/");
  Times t;
  t.insert = Seconds([&] {
    storage::CreateIndex(name, kKeyLength, storage::kKeyString);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      storage::InsertKey(name, static_cast<std::int32_t>(i + 1), keys[i]);
    }
    storage::FlushAllPages();
  });
  storage::RecordList list;
  t.scan = Seconds([&] {
    storage::FindKeys(name, "", storage::KeyCondition::kAllKeys, list);
    t.scanned = Drain(list);
  });
  t.contains = Seconds([&] {
    storage::MatchKeys(name, kContainsText, storage::MatchMode::kContains, list);
    t.matched = Drain(list);
  });
  std::printf("ours: %zu pages in the pool, %llu page reads, %llu page writes\n",
              static_cast<std::size_t>(storage::PoolSlotCount()),
              static_cast<unsigned long long>(storage::PoolDiskReads()),
              static_cast<unsigned long long>(storage::PoolDiskWrites()));
  storage::FlushAllPages();
  storage::CloseAllFiles();
  return t;
}

Times RunSqlite(const std::vector<std::string>& keys, const Options& options) {
  const std::string name = options.dir + "/bench.sqlite";
  std::filesystem::remove(name);
  sqlite3* db = nullptr;
  Check(sqlite3_open(name.c_str(), &db), db, "open");
  Exec(db, "PRAGMA journal_mode=OFF");
  Exec(db, "PRAGMA synchronous=OFF");
  // As many bytes of cache as our pool holds.
  Exec(db, "PRAGMA cache_size=-" + std::to_string(static_cast<long>(options.pool) * 512 / 1024));
  Times t;
  t.insert = Seconds([&] {
    Exec(db, "CREATE TABLE cards(key TEXT, record INTEGER, PRIMARY KEY(key, record)) WITHOUT ROWID");
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO cards VALUES(?1, ?2)", -1, &insert, nullptr), db, "prepare");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      sqlite3_bind_text(insert, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, static_cast<int>(i + 1));
      Check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
  });
  t.scan = Seconds([&] { t.scanned = Rows(db, "SELECT record FROM cards ORDER BY key", nullptr).size(); });
  t.contains = Seconds([&] {
    t.matched =
        Rows(db, "SELECT record FROM cards WHERE instr(key, ?1) > 0 ORDER BY key", kContainsText).size();
  });
  sqlite3_close(db);
  return t;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--keys") {
      options.keys = std::atoi(argv[i + 1]);
    } else if (flag == "--pool") {
      options.pool = std::atoi(argv[i + 1]);
    } else if (flag == "--runs") {
      options.runs = std::atoi(argv[i + 1]);
    } else if (flag == "--dir") {
      options.dir = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: storage_bench [--keys N] [--pool PAGES] [--runs N] [--dir DIRECTORY]\n");
      std::exit(2);
    }
  }
  if (options.pool < 2 || options.pool > 65535 || options.keys < 1 || options.runs < 1) {
    std::fprintf(stderr, "storage_bench: --keys and --runs must be positive, --pool from 2 to 65535\n");
    std::exit(2);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  bool own_dir = options.dir.empty();
  if (own_dir) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rizo3-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    options.dir = pattern;
  }
  // The engine's files go there; a folder that cannot be had would only end
  // in the engine's I/O error report.
  std::error_code error;
  if (std::filesystem::create_directories(options.dir, error); error) {
    std::fprintf(stderr, "storage_bench: cannot make the folder %s: %s\n", options.dir.c_str(),
                 error.message().c_str());
    return 1;
  }
  std::vector<std::string> keys = MakeKeys(options.keys);
  std::printf("%d keys, key length %d, pool %d pages (%d KiB)\n", options.keys, kKeyLength, options.pool,
              options.pool / 2);
  Times ours = Best(options.runs, [&] { return RunOurs(keys, options); });
  long ours_peak = PeakKiB();
  Times theirs = Best(options.runs, [&] { return RunSqlite(keys, options); });
  if (ours.scanned != theirs.scanned || ours.matched != theirs.matched) {
    std::fprintf(stderr, "results differ: scan %zu/%zu, contains %zu/%zu\n", ours.scanned, theirs.scanned,
                 ours.matched, theirs.matched);
    return 1;
  }
  std::printf("insert:   ours %.3f s, sqlite %.3f s\n", ours.insert, theirs.insert);
  std::printf("scan:     ours %.3f s, sqlite %.3f s (%zu entries)\n", ours.scan, theirs.scan, ours.scanned);
  std::printf("contains: ours %.3f s, sqlite %.3f s (%zu entries contain \"%s\")\n", ours.contains,
              theirs.contains, ours.matched, kContainsText);
  std::printf("ratio insert ours/sqlite = %.2f\n", ours.insert / theirs.insert);
  std::printf("ratio scan ours/sqlite = %.2f\n", ours.scan / theirs.scan);
  std::printf("ratio contains ours/sqlite = %.2f\n", ours.contains / theirs.contains);
  std::printf("peak memory = %.1f MiB after ours, %.1f MiB after both\n", ours_peak / 1024.0,
              PeakKiB() / 1024.0);
  if (own_dir) std::filesystem::remove_all(options.dir);
  return 0;
}
