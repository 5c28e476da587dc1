// Importing and browsing a card file, against SQLite, in one run.
//
// Generates N varied cards as an export file (names and cities drawn from
// pools so that keys repeat as in a real address book, some fields empty),
// then times:
//   import: `cardtool import FILE DIR` into a new card file (the import and
//     the index rebuild, one step of the journal, synced at its end) against
//     the sqlite3 command importing the same file into a table of the same
//     columns and then making the same fourteen indexes, with a page cache
//     as large as our pool: once durable as ours (the ratio line
//     "import"; see "durable" below) and once with no journal and no
//     syncing (the line "import_unsynced");
//   browse: building the browse list of the N cards (every record number of
//     LNAME.NDX in key order), from a cold pool, against
//     `SELECT rowid FROM t ORDER BY lastname` on a new connection;
//   save: one card added to the N and saved (Ctrl+S: the changed pages,
//     their saved contents in the journal first, the syncs), timing the
//     save alone, against SQLite committing one inserted row, durable.
// Durable SQLite is journal_mode=DELETE with synchronous=EXTRA: a rollback
// journal, every file synced, and the directory synced once the journal is
// gone, as our save does (FULL leaves that last sync out, so a power cut
// right after a commit may roll it back).
// Each time is the best of a few runs; a save's is the median of 20. The
// peak memory of cardtool's import and of this process follow the figures.
//
// Usage: cardfile_bench N [--runs R] [--dir DIRECTORY]

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "platform/system_figures.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"
#include "transfer/export_line.h"

namespace {

using cardfile::CardField;
namespace fs = std::filesystem;

struct Options {
  int cards = 0;
  int runs = 3;
  std::string dir;
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(int runs, const std::function<double()>& run) {
  double best = run();
  for (int i = 1; i < runs; ++i) best = std::min(best, run());
  return best;
}

std::string Word(std::mt19937& random, int min, int max) {
  std::string word(static_cast<std::size_t>(min + random() % (max - min + 1)), 'A');
  for (char& c : word) c = static_cast<char>('A' + random() % 26);
  return word;
}

std::string Digits(std::mt19937& random, int count) {
  std::string digits(static_cast<std::size_t>(count), '0');
  for (char& c : digits) c = static_cast<char>('0' + random() % 10);
  return digits;
}

std::vector<std::string> Pool(std::mt19937& random, int count, int min, int max) {
  std::vector<std::string> words(static_cast<std::size_t>(count));
  for (std::string& word : words) word = Word(random, min, max);
  return words;
}

// The export file of `count` cards; lines stay below the import's 255.
void WriteCards(const std::string& name, int count) {
  std::mt19937 random(20240611);
  const std::vector<std::string> last = Pool(random, std::max(count / 4, 1), 4, 12);
  const std::vector<std::string> first = Pool(random, 800, 3, 9);
  const std::vector<std::string> company = Pool(random, std::max(count / 10, 1), 5, 20);
  const std::vector<std::string> city = Pool(random, 2000, 4, 14);
  const std::vector<std::string> state = Pool(random, 50, 2, 2);
  const std::vector<std::string> keyword = Pool(random, 300, 4, 10);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < count; ++i) {
    cardfile::Card card;
    auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
    auto sometimes = [&](int percent, const std::string& text) {
      return int(random() % 100) < percent ? text : "";
    };
    card.Set(CardField::LastName, pick(last));
    card.Set(CardField::FirstName, pick(first));
    card.Set(CardField::Company, sometimes(60, pick(company)));
    card.Set(CardField::Address1, std::to_string(1 + random() % 9999) + " " + Word(random, 4, 12) + " ST");
    card.Set(CardField::Address2, sometimes(15, "SUITE " + std::to_string(1 + random() % 500)));
    card.Set(CardField::City, pick(city));
    card.Set(CardField::State, pick(state));
    card.Set(CardField::Zip, Digits(random, random() % 3 ? 5 : 9));
    card.Set(CardField::Phone, sometimes(80, Digits(random, 10)));
    card.Set(CardField::Note1, sometimes(70, pick(keyword) + " " + pick(keyword)));
    card.Set(CardField::Note2, sometimes(30, pick(keyword)));
    card.Set(CardField::Note3, sometimes(10, pick(keyword)));
    card.Set(CardField::Code, std::string(1, static_cast<char>('A' + random() % 8)));
    out << transfer::ExportLine(card);
  }
}

// The largest resident size of any command run, in KiB.
long g_child_peak_kib = 0;

int RunCommand(const std::vector<std::string>& words, const std::string& output) {
  std::fflush(stdout);  // or the child would print what is still buffered
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    if (!output.empty() && !std::freopen(output.c_str(), "w", stdout)) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  g_child_peak_kib = std::max(g_child_peak_kib, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MustRun(const std::vector<std::string>& words, const std::string& output = {}) {
  if (int code = RunCommand(words, output); code != 0) {
    std::fprintf(stderr, "cardfile_bench: %s exited with %d\n", words[0].c_str(), code);
    std::exit(1);
  }
}

// As many KiB as the pool that cardtool sets up holds.
long PoolKiB() {
  const std::uint32_t block = platform::LargestFreeBlock();
  return block <= 100000 ? 1 : static_cast<long>((block - 50000) / 512) * 512 / 1024;
}

constexpr const char* kColumns[] = {"lastname", "firstname", "company", "addr1", "addr2", "city", "state",
                                    "zip",      "phone",     "note1",   "note2", "note3", "code"};

std::string SqliteScript(const std::string& csv, bool durable) {
  std::string script = std::string(durable ? "PRAGMA journal_mode=DELETE;\nPRAGMA synchronous=EXTRA;\n"
                                           : "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n") +
                       "PRAGMA cache_size=-" + std::to_string(PoolKiB()) + ";\nCREATE TABLE t(";
  for (const char* column : kColumns)
    script += std::string(column) + (column == kColumns[12] ? " TEXT" : " TEXT, ");
  // The tag is not exported; every imported card is untagged.
  script += ");\n.mode csv\n.import " + csv + " t\nALTER TABLE t ADD COLUMN tag TEXT DEFAULT '0';\n";
  for (const char* column : kColumns) {
    script += "CREATE INDEX t_" + std::string(column) + " ON t(" + column + ");\n";
  }
  script += "CREATE INDEX t_tag ON t(tag);\n";
  return script;
}

double ImportOurs(const Options& options, const std::string& csv, long* peak_kib) {
  g_child_peak_kib = 0;
  const double t = Best(options.runs, [&] {
    const std::string dir = options.dir + "/cards";
    fs::remove_all(dir);
    return Seconds([&] { MustRun({RIZO3_CARDTOOL, "import", csv, dir}, "/dev/null"); });
  });
  *peak_kib = g_child_peak_kib;
  return t;
}

double ImportSqlite(const Options& options, const std::string& csv, bool durable, long* peak_kib) {
  g_child_peak_kib = 0;
  const std::string script_name = options.dir + "/import.sql";
  std::ofstream(script_name) << SqliteScript(csv, durable);
  const double t = Best(options.runs, [&] {
    const std::string db = options.dir + "/cards.sqlite";
    fs::remove(db);
    return Seconds([&] { MustRun({"sqlite3", db, ".read " + script_name}, "/dev/null"); });
  });
  *peak_kib = g_child_peak_kib;
  return t;
}

double BrowseOurs(const Options& options, std::int32_t* count) {
  cardfile::ProgramFiles().SetProgramDir(options.dir + "/cards");
  return Best(options.runs, [&] {
    storage::ResetStorageEngine();
    storage::SetMaxOpenFiles(10);
    storage::SetSpillDirectory(options.dir + "/");
    cardfile::SetUpCardStore();
    const double t = Seconds([] { cardfile::BuildBrowseList(); });
    *count = storage::CountList(cardfile::Store().browse_list);
    storage::ClearList(cardfile::Store().browse_list);
    storage::CloseAllFiles();
    return t;
  });
}

double BrowseSqlite(const Options& options, std::int32_t* count) {
  const std::string db_name = options.dir + "/cards.sqlite";
  return Best(options.runs, [&] {
    sqlite3* db = nullptr;
    std::vector<std::int32_t> rows;
    const double t = Seconds([&] {
      sqlite3_open(db_name.c_str(), &db);
      sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(PoolKiB())).c_str(), nullptr, nullptr,
                   nullptr);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, "SELECT rowid FROM t ORDER BY lastname", -1, &statement, nullptr);
      while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int(statement, 0));
      sqlite3_finalize(statement);
    });
    sqlite3_close(db);
    *count = static_cast<std::int32_t>(rows.size());
    return t;
  });
}

constexpr int kSaves = 20;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double SaveOurs(const Options& options) {
  cardfile::ProgramFiles().SetProgramDir(options.dir + "/cards");
  storage::ResetStorageEngine();
  storage::SetMaxOpenFiles(10);
  storage::SetSpillDirectory(options.dir + "/");
  cardfile::OpenCardFile();
  cardfile::SetUpCardStore();
  std::vector<double> times;
  for (int i = 0; i < kSaves; ++i) {
    cardfile::Store().card.Clear();
    cardfile::Store().card.Set(CardField::LastName, "SAVED" + std::to_string(i));
    cardfile::Store().card.Set(CardField::City, "SALEM");
    cardfile::AddCard();
    times.push_back(Seconds([] { cardfile::SaveToDisk(); }));
  }
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  return Median(times);
}

double SaveSqlite(const Options& options) {
  const std::string db_name = options.dir + "/cards.sqlite";
  sqlite3* db = nullptr;
  sqlite3_open(db_name.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;", nullptr, nullptr, nullptr);
  std::vector<double> times;
  for (int i = 0; i < kSaves; ++i) {
    sqlite3_exec(db, "BEGIN; INSERT INTO t(lastname, city) VALUES('SAVED', 'SALEM');", nullptr, nullptr,
                 nullptr);
    times.push_back(Seconds([db] { sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr); }));
  }
  sqlite3_close(db);
  return Median(times);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  if (argc >= 2) options.cards = std::atoi(argv[1]);
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") {
      options.runs = std::atoi(argv[i + 1]);
    } else if (flag == "--dir") {
      options.dir = argv[i + 1];
    } else {
      options.cards = 0;
    }
  }
  if (options.cards < 1 || options.runs < 1 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: cardfile_bench N [--runs R] [--dir DIRECTORY]\n");
    std::exit(2);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  const bool own_dir = options.dir.empty();
  if (own_dir) {
    std::string pattern = (fs::temp_directory_path() / "rizo3-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    options.dir = pattern;
  }
  fs::create_directories(options.dir);
  const std::string csv = options.dir + "/CDLDATA.txt";
  WriteCards(csv, options.cards);
  std::printf("%d cards, %.1f MiB of export lines, pool %ld KiB, best of %d runs\n", options.cards,
              static_cast<double>(fs::file_size(csv)) / (1 << 20), PoolKiB(), options.runs);

  long peak_ours = 0, peak_sqlite = 0, peak_unsynced = 0;
  const double import_ours = ImportOurs(options, csv, &peak_ours);
  const double import_unsynced = ImportSqlite(options, csv, false, &peak_unsynced);
  // The durable peer last: its database is the one browsed and saved to.
  const double import_sqlite = ImportSqlite(options, csv, true, &peak_sqlite);
  std::int32_t ours_count = 0, sqlite_count = 0;
  const double browse_ours = BrowseOurs(options, &ours_count);
  const double browse_sqlite = BrowseSqlite(options, &sqlite_count);
  if (ours_count != options.cards || sqlite_count != options.cards) {
    std::fprintf(stderr, "cardfile_bench: browse lists of %d and %d cards, not %d\n", ours_count,
                 sqlite_count, options.cards);
    return 1;
  }
  const double save_ours = SaveOurs(options);
  const double save_sqlite = SaveSqlite(options);
  std::printf("import: ours %.3f s, sqlite %.3f s synced, %.3f s unsynced\n", import_ours, import_sqlite,
              import_unsynced);
  std::printf("browse: ours %.4f s, sqlite %.4f s\n", browse_ours, browse_sqlite);
  std::printf("save:   ours %.4f s, sqlite %.4f s\n", save_ours, save_sqlite);
  std::printf("ratio import ours/sqlite = %.2f\n", import_ours / import_sqlite);
  std::printf("ratio import_unsynced ours/sqlite = %.2f\n", import_ours / import_unsynced);
  std::printf("ratio browse ours/sqlite = %.2f\n", browse_ours / browse_sqlite);
  std::printf("ratio save ours/sqlite = %.2f\n", save_ours / save_sqlite);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf(
      "peak memory = %.1f MiB cardtool import, sqlite3 %.1f MiB synced, %.1f MiB unsynced, %.1f MiB"
      " this process (browse, save)\n",
      peak_ours / 1024.0, peak_sqlite / 1024.0, peak_unsynced / 1024.0, self.ru_maxrss / 1024.0);
  if (own_dir) fs::remove_all(options.dir);
  return 0;
}
