// Searching a large card file, against SQLite, in one run.
//
// Makes N cards (100,000 by default) as an export file and imports them with
// cardtool's import (the import and the index rebuild), then tags every 50th
// card through the card store. SQLite gets the same cards in a table with
// the fourteen indexed columns, each with an index of its own. Then, with
// both warm (the pool as the program sizes it, SQLite's page cache as large),
// each query is timed as the search runs it, from the query to the record
// numbers in last-name order read out:
//   company contains: MatchKeys(COMPANY.NDX, text, contains) + SortByLastName
//     against  WHERE company LIKE '%text%' ORDER BY lname, id DESC
//   city prefix:      MatchKeys(CITY.NDX, text, begins with) + SortByLastName
//     against  WHERE city >= 'text' AND city < 'texu' ORDER BY lname, id DESC
//   tagged list:      FindTagged + SortByLastName
//     against  WHERE tag = '1' ORDER BY lname, id DESC
// (equal last names: the index rebuild enters the cards in record order and
// LNAME.NDX lists the last entered first, hence id DESC). Both answers are
// compared; each time is the best of a few runs. The peak memory of the
// process follows the figures.
//
// Usage: search_bench [--cards N] [--runs R] [--dir DIRECTORY]
// With --dir, a card file and database made there by an earlier run with the
// same N are used again (building 100,000 cards takes a while).

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "cardtool/cardtool.h"
#include "platform/system_figures.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "transfer/export_line.h"

namespace {

namespace fs = std::filesystem;
using cardfile::CardField;
using cardfile::CardIndex;
using Records = std::vector<std::int32_t>;

constexpr int kTagEvery = 50;
constexpr const char* kCompanyText = "SOFT";
constexpr const char* kCityText = "SPRING";

struct Options {
  int cards = 100000;
  int runs = 5;
  std::string dir;
};

double Best(int runs, const std::function<double()>& run) {
  double best = run();
  for (int i = 1; i < runs; ++i) best = std::min(best, run());
  return best;
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Word(std::mt19937& random, int min, int max) {
  std::string word(static_cast<std::size_t>(min + random() % (max - min + 1)), 'A');
  for (char& c : word) c = static_cast<char>('A' + random() % 26);
  return word;
}

// Pools of words so that keys repeat as in an address book; about 3% of
// the companies hold SOFT and about 1% of the cities begin with SPRING
// (and some more end with it).
struct Pools {
  std::vector<std::string> last, first, company, city, state;
};

Pools MakePools(std::mt19937& random, int cards) {
  Pools p;
  for (int i = 0; i < std::max(cards / 4, 1); ++i) p.last.push_back(Word(random, 4, 12));
  for (int i = 0; i < 800; ++i) p.first.push_back(Word(random, 3, 9));
  for (int i = 0; i < std::max(cards / 10, 1); ++i) {
    std::string name = Word(random, 4, 16);
    if (random() % 100 < 3) name += random() % 2 ? " SOFTWARE" : "SOFT INC";
    p.company.push_back(name);
  }
  for (int i = 0; i < 2000; ++i) {
    std::string name = Word(random, 4, 14);
    const unsigned kind = random() % 100;
    if (kind == 0) name = "SPRING" + name;
    if (kind == 1) name += " SPRINGS";
    p.city.push_back(name);
  }
  for (int i = 0; i < 50; ++i) p.state.push_back(Word(random, 2, 2));
  return p;
}

// Calls `use` with each of the `count` cards in turn (the same cards every
// time: both sides are made from them without holding them all).
void ForEachCard(int count, const std::function<void(std::size_t i, const cardfile::Card& card)>& use) {
  std::mt19937 random(19930104);
  const Pools p = MakePools(random, count);
  auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
  cardfile::Card card;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    card.Clear();
    card.Set(CardField::LastName, pick(p.last));
    card.Set(CardField::FirstName, pick(p.first));
    card.Set(CardField::Company, random() % 100 < 70 ? pick(p.company) : "");
    card.Set(CardField::Address1, std::to_string(1 + random() % 9999) + " " + Word(random, 4, 12) + " ST");
    card.Set(CardField::City, pick(p.city));
    card.Set(CardField::State, pick(p.state));
    card.Set(CardField::Zip, std::to_string(10000 + random() % 89999));
    card.Set(CardField::Phone, std::to_string(2000000000u + random() % 999999999u));
    card.Set(CardField::Note1, Word(random, 4, 10) + " " + Word(random, 4, 10));
    card.Set(CardField::Code, std::string(1, static_cast<char>('A' + random() % 8)));
    card.Set(CardField::Tag, (i + 1) % kTagEvery == 0 ? "1" : "0");
    use(i, card);
  }
}

std::string CardDir(const Options& o) { return o.dir + "/cards"; }
std::string DatabaseName(const Options& o) { return o.dir + "/cards.sqlite"; }
std::string MadeMark(const Options& o) { return o.dir + "/made-" + std::to_string(o.cards); }

// The engine as the program sets it up for a run on the card file.
void StartEngine(const Options& o) {
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  cardfile::ProgramFiles().SetProgramDir(CardDir(o));
  storage::SetSpillDirectory(o.dir + "/");
  storage::SetMaxOpenFiles(10);
  cardfile::SetUpCardStore();
}

void StopEngine() {
  storage::FlushAllPages();
  storage::CloseAllFiles();
}

void MakeCardFile(const Options& o) {
  const std::string csv = o.dir + "/CDLDATA.txt";
  {
    std::ofstream out(csv, std::ios::binary | std::ios::trunc);
    ForEachCard(o.cards, [&](std::size_t, const cardfile::Card& card) { out << transfer::ExportLine(card); });
  }
  fs::remove_all(CardDir(o));
  const std::vector<std::string> args = {csv, CardDir(o)};
  std::ostringstream out;
  std::ostringstream err;
  if (cardtool::ImportCommand(args, out, err) != 0) {
    std::fprintf(stderr, "search_bench: import failed: %s\n", err.str().c_str());
    std::exit(1);
  }
  // The export file holds no tags: tag the same cards as in the database.
  StartEngine(o);
  for (std::size_t i = kTagEvery - 1; i < static_cast<std::size_t>(o.cards); i += kTagEvery) {
    const auto record = static_cast<std::int32_t>(i + 1);
    cardfile::ReadCard(record);
    cardfile::SetCardTag(record, "1");
  }
  StopEngine();
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "search_bench: sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Column name and card field of the fourteen indexes.
struct Column {
  const char* name;
  CardField field;
};
constexpr Column kColumns[] = {
    {"lname", CardField::LastName}, {"fname", CardField::FirstName}, {"company", CardField::Company},
    {"city", CardField::City},      {"zipcode", CardField::Zip},     {"code", CardField::Code},
    {"notes1", CardField::Note1},   {"notes2", CardField::Note2},    {"notes3", CardField::Note3},
    {"state", CardField::State},    {"phone", CardField::Phone},     {"addr1", CardField::Address1},
    {"addr2", CardField::Address2}, {"tag", CardField::Tag},
};

void MakeDatabase(const Options& o) {
  fs::remove(DatabaseName(o));
  sqlite3* db = nullptr;
  Check(sqlite3_open(DatabaseName(o).c_str(), &db), db, "open");
  std::string create = "CREATE TABLE card(id INTEGER PRIMARY KEY";
  std::string insert = "INSERT INTO card VALUES(?";
  for (const Column& c : kColumns) {
    create += std::string(", ") + c.name + " TEXT";
    insert += ",?";
  }
  Check(sqlite3_exec(db, ("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + create + "); BEGIN;").c_str(),
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr), db, "prepare");
  ForEachCard(o.cards, [&](std::size_t i, const cardfile::Card& card) {
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(i + 1));
    int n = 2;
    for (const Column& c : kColumns)
      sqlite3_bind_text(statement, n++, card.Get(c.field).c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(statement), db, "insert");
    sqlite3_reset(statement);
  });
  sqlite3_finalize(statement);
  std::string indexes = "COMMIT;";
  for (const Column& c : kColumns)
    indexes += std::string(" CREATE INDEX by_") + c.name + " ON card(" + c.name + ");";
  Check(sqlite3_exec(db, (indexes + " ANALYZE;").c_str(), nullptr, nullptr, nullptr), db, "index");
  sqlite3_close(db);
}

// As many KiB as the pool the program sets up holds.
long PoolKiB() {
  const std::uint32_t block = platform::LargestFreeBlock();
  return block <= 100000 ? 1 : static_cast<long>((block - 50000) / 512) * 512 / 1024;
}

// SQLite is timed with each of its plans worth trying, and the fastest
// counts: its planner, knowing only that TAG has two values, walks the last
// names for the tagged list (and for LIKE) instead of using the index.
struct Query {
  std::string name;
  std::function<void(storage::RecordList& matches)> ours;  // the matches before the sort
  std::vector<std::string> sql;
};

Records RunOurs(const Query& q) {
  cardfile::CardStore& store = cardfile::Store();
  storage::RecordList matches;
  q.ours(matches);
  storage::ClearList(store.search_list);
  cardfile::SortByLastName(matches, store.search_list);
  Records out;
  for (std::int32_t r = storage::FirstInList(store.search_list); r != 0;
       r = storage::NextInList(store.search_list)) {
    out.push_back(r);
  }
  storage::ClearList(store.search_list);
  return out;
}

Records RunSqlite(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare query");
  Records out;
  while (sqlite3_step(statement) == SQLITE_ROW) out.push_back(sqlite3_column_int(statement, 0));
  sqlite3_finalize(statement);
  return out;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool has_value = i + 1 < argc;
    if (has_value && flag == "--cards") {
      o.cards = std::atoi(argv[++i]);
    } else if (has_value && flag == "--runs") {
      o.runs = std::atoi(argv[++i]);
    } else if (has_value && flag == "--dir") {
      o.dir = argv[++i];
    } else {
      o.cards = 0;  // an unknown flag or one without its value: the usage line
    }
  }
  if (o.cards < 1 || o.runs < 1) {
    std::fprintf(stderr, "usage: search_bench [--cards N] [--runs R] [--dir DIRECTORY]\n");
    std::exit(2);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  const bool own_dir = o.dir.empty();
  if (own_dir) {
    std::string pattern = (fs::temp_directory_path() / "rizo3-search-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    o.dir = pattern;
  }
  std::error_code error;
  if (fs::create_directories(o.dir, error); error) {
    std::fprintf(stderr, "search_bench: cannot make the folder %s: %s\n", o.dir.c_str(),
                 error.message().c_str());
    return 1;
  }
  if (!fs::exists(MadeMark(o))) {
    std::printf("making %d cards ...\n", o.cards);
    std::fflush(stdout);
    const double ours = Seconds([&] { MakeCardFile(o); });
    const double peer = Seconds([&] { MakeDatabase(o); });
    std::printf("card file made in %.1f s, SQLite database in %.1f s\n", ours, peer);
    std::ofstream(MadeMark(o)) << o.cards << "\n";
  }

  const std::string order = " ORDER BY lname, id DESC";
  const std::string city_end = std::string(kCityText).substr(0, 5) + static_cast<char>(kCityText[5] + 1);
  const std::vector<Query> queries = {
      {std::string("company contains ") + kCompanyText,
       [](storage::RecordList& m) {
         storage::MatchKeys(IndexName(CardIndex::Company), kCompanyText, storage::MatchMode::kContains, m);
       },
       {std::string("SELECT id FROM card WHERE company LIKE '%") + kCompanyText + "%'" + order,
        std::string("SELECT id FROM card NOT INDEXED WHERE company LIKE '%") + kCompanyText + "%'" + order}},
      {std::string("city begins with ") + kCityText,
       [](storage::RecordList& m) {
         storage::MatchKeys(IndexName(CardIndex::City), kCityText, storage::MatchMode::kBeginsWith, m);
       },
       {std::string("SELECT id FROM card WHERE city >= '") + kCityText + "' AND city < '" + city_end + "'" +
        order}},
      {"tagged list",
       [](storage::RecordList& m) { cardfile::FindTagged(m); },
       {"SELECT id FROM card WHERE tag = '1'" + order,
        "SELECT id FROM card INDEXED BY by_tag WHERE tag = '1'" + order}},
  };

  StartEngine(o);
  sqlite3* db = nullptr;
  Check(sqlite3_open(DatabaseName(o).c_str(), &db), db, "open");
  Check(sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(PoolKiB())).c_str(), nullptr, nullptr,
                     nullptr),
        db, "cache size");
  std::printf("%d cards, pool %ld KiB, best of %d warm runs\n", o.cards, PoolKiB(), o.runs);
  int status = 0;
  for (const Query& q : queries) {
    // One run of each to warm the pool and the page cache, and to compare.
    const Records ours = RunOurs(q);
    const double t_ours = Best(o.runs, [&] { return Seconds([&] { RunOurs(q); }); });
    double t_peer = 0;
    for (const std::string& sql : q.sql) {
      if (RunSqlite(db, sql) != ours) {
        std::printf("%s: the answers differ: %s\n", q.name.c_str(), sql.c_str());
        status = 1;
      }
      const double t = Best(o.runs, [&] { return Seconds([&] { RunSqlite(db, sql); }); });
      if (t_peer == 0 || t < t_peer) t_peer = t;
    }
    std::printf("%-26s %6zu cards   ours %9.3f ms   sqlite %9.3f ms\n", q.name.c_str(), ours.size(),
                t_ours * 1e3, t_peer * 1e3);
    std::printf("ratio search ours/sqlite = %.2f (%s)\n", t_ours / t_peer, q.name.c_str());
  }
  sqlite3_close(db);
  StopEngine();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory = %.1f MiB (both sides in this process)\n", usage.ru_maxrss / 1024.0);
  if (own_dir) fs::remove_all(o.dir);
  return status;
}
