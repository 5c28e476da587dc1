// Importing, browsing, editing and saving a card file, against SQLite, in
// one run.
//
// Generates N varied cards as an export file (names and cities drawn from
// pools so that keys repeat as in a real address book, some fields empty;
// every line far below the import's 255 characters), then times:
//   import: `cardtool import FILE DIR` into a new card file (the import and
//     the index rebuild, one step of the journal, synced at its end) against
//     the sqlite3 command importing the same file into a table of the same
//     columns and then making the same fourteen indexes, with a page cache
//     as large as our pool: once durable as ours (the ratio line "import";
//     see "durable" below) and once with no journal and no syncing (the line
//     "import_unsynced");
//   import on one core: the same two durable imports with each command
//     pinned to one CPU (the last this process may use; the line
//     "import_one_core");
//   browse: what the browser does before it shows the first card, in a
//     process of its own each run: opening the card file (the journal's
//     check, every file there) and building the browse list of the N cards
//     (every record number of LNAME.NDX in key order), against opening the
//     database and `SELECT rowid FROM t ORDER BY lastname`, also in a
//     process of its own;
//   first edit: after that start, in a new process, the first change of a
//     card (Ctrl+E, a letter typed into the first name, F10: ChangeCard) and
//     a second one on the next card, with the resident memory before and
//     after; against the same two UPDATEs of the first name on a new
//     connection, after reading the row (uncommitted, as ours);
//   save: in one session of the browser, twenty saves (Ctrl+S) of a card
//     changed as in the first edit, each the next in the browse list, then
//     twenty of a card added to the N (the line "save added"), timing the
//     save alone, against SQLite committing the same UPDATE of one row's
//     first name, or one inserted row, durable (DELETE/EXTRA) and in WAL
//     mode with synchronous=FULL; with the sync calls (fsync, fdatasync,
//     syncfs) each save makes: ours counted by the file layer, SQLite's by
//     running its commits under strace. An added card may need the data
//     area to grow by a page, which moves the card data file's directory
//     and free-space table up the file: that save writes those pages too.
// Durable SQLite is journal_mode=DELETE with synchronous=EXTRA: a rollback
// journal, every file synced, and the directory synced once the journal is
// gone, as our save does (FULL leaves that last sync out, so a power cut
// right after a commit may roll it back). WAL with synchronous=FULL is as
// durable with a redo log: one sync of the log per commit.
// Each time is the best of R runs; a save's is the median of 20. The peak
// memory of cardtool's import and of this process follow the figures.
//
// Usage: cardfile_bench N [--runs R] [--dir DIRECTORY]
// (The program also runs itself as `cardfile_bench --child WHAT ...` for the
// measurements that need a process of their own.)

#include <sched.h>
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
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "platform/sync_calls.h"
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

// The export file of `count` cards; the longest line possible is about 190
// characters, below the import's 255.
void WriteCards(const std::string& name, int count) {
  std::mt19937 random(20240611);
  const std::vector<std::string> last = Pool(random, std::max(count / 4, 1), 4, 12);
  const std::vector<std::string> first = Pool(random, 800, 3, 9);
  const std::vector<std::string> company = Pool(random, std::max(count / 10, 1), 5, 20);
  const std::vector<std::string> city = Pool(random, 2000, 4, 14);
  const std::vector<std::string> state = Pool(random, 50, 2, 2);
  const std::vector<std::string> keyword = Pool(random, 300, 4, 10);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  cardfile::Card card;
  for (int i = 0; i < count; ++i) {
    card.Clear();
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
  if (!out.flush()) {
    std::fprintf(stderr, "cardfile_bench: cannot write %s\n", name.c_str());
    std::exit(1);
  }
}

// ---- Other processes ---------------------------------------------------------

// The largest resident size of any command run, in KiB.
long g_child_peak_kib = 0;

// Runs the command with its standard output going to `output` (nothing
// then: the terminal), pinned to CPU `cpu` unless that is negative; its exit
// code.
int RunCommand(const std::vector<std::string>& words, const std::string& output, int cpu = -1) {
  std::fflush(stdout);  // or the child would print what is still buffered
  const pid_t child = fork();
  if (child == 0) {
    if (cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    }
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

void MustRun(const std::vector<std::string>& words, const std::string& output = {}, int cpu = -1) {
  if (int code = RunCommand(words, output, cpu); code != 0) {
    std::fprintf(stderr, "cardfile_bench: %s exited with %d\n", words[0].c_str(), code);
    std::exit(1);
  }
}

std::string ReadText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string g_self;  // this program, to run a child measurement

// Runs `cardfile_bench --child WORDS...` and returns what it printed.
std::string RunChild(const Options& options, const std::vector<std::string>& words) {
  std::vector<std::string> command = {g_self, "--child"};
  command.insert(command.end(), words.begin(), words.end());
  const std::string output = options.dir + "/child.out";
  MustRun(command, output);
  return ReadText(output);
}

// The last CPU this process may run on: on a shared machine the first ones
// are where everything pinned with `taskset -c 0,1` runs.
int LastCpu() {
  cpu_set_t mine;
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return 0;
  for (int cpu = CPU_SETSIZE - 1; cpu > 0; --cpu) {
    if (CPU_ISSET(cpu, &mine)) return cpu;
  }
  return 0;
}

// ---- The card file's side ------------------------------------------------------

// As many KiB as the pool that cardtool sets up holds.
long PoolKiB() {
  const std::uint32_t block = platform::LargestFreeBlock();
  return block <= 100000 ? 1 : static_cast<long>((block - 50000) / 512) * 512 / 1024;
}

std::string CardDir(const std::string& dir) { return dir + "/cards"; }
std::string DatabaseName(const std::string& dir) { return dir + "/cards.sqlite"; }

// The browser's start up to the first card: the open-file limit, the card
// file opened, the browse list built, the pool sized.
void StartAsBrowser(const std::string& dir) {
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  cardfile::ProgramFiles().SetProgramDir(CardDir(dir));
  storage::SetSpillDirectory(dir + "/");
  storage::SetMaxOpenFiles(10);
  cardfile::OpenCardFile();
  cardfile::BuildBrowseList();
  cardfile::SetUpCardStore();
}

// The resident memory of this process now, in KiB.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ImportOurs(const Options& options, const std::string& csv, int cpu, long* peak_kib) {
  g_child_peak_kib = 0;
  const double t = Best(options.runs, [&] {
    const std::string dir = CardDir(options.dir);
    fs::remove_all(dir);
    return Seconds([&] { MustRun({RIZO3_CARDTOOL, "import", csv, dir}, "/dev/null", cpu); });
  });
  *peak_kib = g_child_peak_kib;
  return t;
}

// Child: prints the seconds of the browser's start and the browse list's
// length.
int BrowseOursChild(const std::string& dir) {
  const double t = Seconds([&] { StartAsBrowser(dir); });
  std::printf("%.6f %d\n", t, storage::CountList(cardfile::Store().browse_list));
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  return 0;
}

// Ctrl+E on the card shown, a letter typed over the first name's first
// character, F10: the time of the change.
double ChangeShownCard(std::int32_t record) {
  cardfile::CardStore& store = cardfile::Store();
  store.CurrentRecNo = record;
  cardfile::ReadCard(record);
  store.old_card = store.card;
  std::string first = store.card.Get(CardField::FirstName);
  first = (first.empty() || first[0] != 'X' ? "X" : "Y") + (first.empty() ? "" : first.substr(1));
  store.card.Set(CardField::FirstName, first);
  return Seconds([] {
    if (!cardfile::ChangeCard()) std::exit(1);
  });
}

// Child: prints the first and the second change's seconds and the resident
// KiB before the first, after it and after the second.
int EditOursChild(const std::string& dir) {
  StartAsBrowser(dir);
  cardfile::CardStore& store = cardfile::Store();
  const std::int32_t first = storage::FirstInList(store.browse_list);
  const std::int32_t second = storage::NextInList(store.browse_list);
  const long before = ResidentKiB();
  const double t1 = ChangeShownCard(first);
  const long after_first = ResidentKiB();
  const double t2 = ChangeShownCard(second);
  std::printf("%.6f %.6f %ld %ld %ld\n", t1, t2, before, after_first, ResidentKiB());
  cardfile::SaveToDisk();
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  return 0;
}

struct SaveFigures {
  double seconds = 0;
  std::string syncs;  // the sync calls of one save: "18", or "17-18" when they differ
};

constexpr int kSaves = 20;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string CountRange(std::vector<std::uint64_t> counts) {
  std::sort(counts.begin(), counts.end());
  std::string text = std::to_string(counts.front());
  if (counts.back() != counts.front()) text += "-" + std::to_string(counts.back());
  return text;
}

// What a timed save saves: a card changed (Ctrl+E, a letter typed over the
// first name's first character, F10), each time the next in the browse list,
// or a card added.
enum class SaveKind { kChanged, kAdded };

// Twenty saves of each kind in one session of the browser, the changed
// cards first.
struct OurSaves {
  SaveFigures changed;
  SaveFigures added;
};

OurSaves SaveOurs(const Options& options) {
  StartAsBrowser(options.dir);
  cardfile::CardStore& store = cardfile::Store();
  std::int32_t record = storage::FirstInList(store.browse_list);
  OurSaves figures;
  for (const SaveKind kind : {SaveKind::kChanged, SaveKind::kAdded}) {
    std::vector<double> times;
    std::vector<std::uint64_t> syncs;
    for (int i = 0; i < kSaves; ++i) {
      if (kind == SaveKind::kChanged) {
        ChangeShownCard(record);
        record = storage::NextInList(store.browse_list);
      } else {
        store.card.Clear();
        store.card.Set(CardField::LastName, "SAVED" + std::to_string(i));
        store.card.Set(CardField::City, "SALEM");
        cardfile::AddCard();
      }
      const std::uint64_t before = platform::SyncCallCount();
      times.push_back(Seconds([] { cardfile::SaveToDisk(); }));
      syncs.push_back(platform::SyncCallCount() - before);
    }
    SaveFigures& out = kind == SaveKind::kChanged ? figures.changed : figures.added;
    out.seconds = Median(times);
    out.syncs = CountRange(syncs);
  }
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  return figures;
}

// ---- SQLite's side -----------------------------------------------------------

constexpr const char* kColumns[] = {"lastname", "firstname", "company", "addr1", "addr2", "city", "state",
                                    "zip",      "phone",     "note1",   "note2", "note3", "code"};

std::string CacheSizePragma() { return "PRAGMA cache_size=-" + std::to_string(PoolKiB()) + ";"; }

std::string SqliteScript(const std::string& csv, bool durable) {
  std::string script = std::string(durable ? "PRAGMA journal_mode=DELETE;\nPRAGMA synchronous=EXTRA;\n"
                                           : "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n") +
                       CacheSizePragma() + "\nCREATE TABLE t(";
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

double ImportSqlite(const Options& options, const std::string& csv, bool durable, int cpu, long* peak_kib) {
  g_child_peak_kib = 0;
  const std::string script_name = options.dir + "/import.sql";
  std::ofstream(script_name) << SqliteScript(csv, durable);
  const double t = Best(options.runs, [&] {
    const std::string db = DatabaseName(options.dir);
    fs::remove(db);
    return Seconds([&] { MustRun({"sqlite3", db, ".read " + script_name}, "/dev/null", cpu); });
  });
  *peak_kib = g_child_peak_kib;
  return t;
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "cardfile_bench: sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Exec(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

sqlite3* OpenDatabase(const std::string& dir) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(DatabaseName(dir).c_str(), &db), db, "open");
  Exec(db, CacheSizePragma());
  return db;
}

// Child: prints the seconds of opening the database and reading the browse
// order, and its length.
int BrowseSqliteChild(const std::string& dir) {
  std::vector<std::int32_t> rows;
  sqlite3* db = nullptr;
  const double t = Seconds([&] {
    db = OpenDatabase(dir);
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT rowid FROM t ORDER BY lastname", -1, &statement, nullptr), db,
          "prepare");
    while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
  });
  sqlite3_close(db);
  std::printf("%.6f %zu\n", t, rows.size());
  return 0;
}

// Reads row `rowid` as the card shown, then changes its first name's first
// letter: the time of the UPDATE.
double UpdateFirstName(sqlite3* db, std::int64_t rowid) {
  sqlite3_stmt* read = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM t WHERE rowid = ?", -1, &read, nullptr), db, "prepare read");
  sqlite3_bind_int64(read, 1, rowid);
  std::string first;
  if (sqlite3_step(read) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(read, 1);
    first = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(read);
  first = (first.empty() || first[0] != 'X' ? "X" : "Y") + (first.empty() ? "" : first.substr(1));
  return Seconds([&] {
    sqlite3_stmt* update = nullptr;
    Check(sqlite3_prepare_v2(db, "UPDATE t SET firstname = ? WHERE rowid = ?", -1, &update, nullptr), db,
          "prepare update");
    sqlite3_bind_text(update, 1, first.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, rowid);
    Check(sqlite3_step(update), db, "update");
    sqlite3_finalize(update);
  });
}

// Child: the first and the second UPDATE on a new connection, in one
// transaction that is rolled back; prints their seconds.
int EditSqliteChild(const std::string& dir) {
  sqlite3* db = OpenDatabase(dir);
  std::vector<std::int64_t> rows;
  sqlite3_stmt* order = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT rowid FROM t ORDER BY lastname LIMIT 2", -1, &order, nullptr), db,
        "prepare order");
  while (sqlite3_step(order) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(order, 0));
  sqlite3_finalize(order);
  if (rows.size() < 2) return 1;
  Exec(db, "BEGIN");
  const double t1 = UpdateFirstName(db, rows[0]);
  const double t2 = UpdateFirstName(db, rows[1]);
  Exec(db, "ROLLBACK");
  sqlite3_close(db);
  std::printf("%.6f %.6f\n", t1, t2);
  return 0;
}

// The journal mode and the sync setting of each durable peer.
struct Durability {
  const char* name;
  const char* pragmas;
};
constexpr Durability kWalFull = {"WAL/FULL", "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"};
constexpr Durability kDeleteExtra = {"DELETE/EXTRA", "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;"};

// The statement of one save's change: the first name of row `row` (from 1)
// changed as ours is, or a row added.
std::string ChangeOneRow(SaveKind kind, int row) {
  if (kind == SaveKind::kAdded) return "INSERT INTO t(lastname, city) VALUES('SAVED', 'SALEM');";
  return "UPDATE t SET firstname = (CASE WHEN substr(firstname, 1, 1) = 'X' THEN 'Y' ELSE 'X' END) ||"
         " substr(firstname, 2) WHERE rowid = " +
         std::to_string(row) + ";";
}

void CommitOneRow(sqlite3* db, SaveKind kind, int row) {
  Exec(db, "BEGIN; " + ChangeOneRow(kind, row) + " COMMIT;");
}

double SaveSqlite(const Options& options, const Durability& durability, SaveKind kind) {
  sqlite3* db = OpenDatabase(options.dir);
  Exec(db, durability.pragmas);
  CommitOneRow(db, kind, kSaves + 1);  // the first commit in WAL mode makes the log
  std::vector<double> times;
  for (int i = 0; i < kSaves; ++i) {
    Exec(db, "BEGIN; " + ChangeOneRow(kind, i + 1));
    times.push_back(Seconds([db] { Exec(db, "COMMIT;"); }));
  }
  Exec(db, kDeleteExtra.pragmas);  // back to a database of one file
  sqlite3_close(db);
  return Median(times);
}

constexpr const char* kCountStart = "/rizo3-cardfile-bench-counted-commits-start";
constexpr const char* kCountEnd = "/rizo3-cardfile-bench-counted-commits-end";
constexpr int kCountedCommits = 5;

// Child, run under strace: a first commit (WAL mode makes its log then),
// then kCountedCommits commits of one row each (changed or added) between
// two marks.
int CommitsChild(const std::string& dir, const std::string& mode, const std::string& what) {
  const SaveKind kind = what == "added" ? SaveKind::kAdded : SaveKind::kChanged;
  sqlite3* db = OpenDatabase(dir);
  Exec(db, mode == "wal" ? kWalFull.pragmas : kDeleteExtra.pragmas);
  CommitOneRow(db, kind, kCountedCommits + 1);
  // strace shows where the counted commits start and end.
  (void)access(kCountStart, F_OK);
  for (int i = 0; i < kCountedCommits; ++i) CommitOneRow(db, kind, i + 1);
  (void)access(kCountEnd, F_OK);
  Exec(db, kDeleteExtra.pragmas);
  sqlite3_close(db);
  return 0;
}

// The sync calls of one SQLite commit, counted by strace; "?" without it.
std::string SqliteSyncsPerCommit(const Options& options, const std::string& mode, SaveKind kind) {
  const std::string trace = options.dir + "/commits.strace";
  const int code = RunCommand(
      {"strace", "-f", "-qq", "-o", trace, "-e", "trace=fsync,fdatasync,syncfs,access,faccessat,faccessat2",
       g_self, "--child", "commits", options.dir, mode, kind == SaveKind::kAdded ? "added" : "changed"},
      "/dev/null");
  if (code != 0) return "?";
  std::istringstream lines(ReadText(trace));
  std::string line;
  bool counting = false, counted = false;
  int syncs = 0;
  while (std::getline(lines, line)) {
    if (line.find(kCountEnd) != std::string::npos) {
      counted = counting;
      counting = false;
    } else if (line.find(kCountStart) != std::string::npos) {
      counting = true;
    }
    if (counting &&
        (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos ||
         line.find("syncfs(") != std::string::npos)) {
      ++syncs;
    }
  }
  fs::remove(trace);
  if (!counted) return "?";
  char text[32];
  std::snprintf(text, sizeof text, syncs % kCountedCommits ? "%.1f" : "%.0f",
                static_cast<double>(syncs) / kCountedCommits);
  return text;
}

// ---- The run -----------------------------------------------------------------

int RunChildMeasurement(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[2] : "";
  const std::string dir = argc > 3 ? argv[3] : "";
  if (what == "browse-ours") return BrowseOursChild(dir);
  if (what == "browse-sqlite") return BrowseSqliteChild(dir);
  if (what == "edit-ours") return EditOursChild(dir);
  if (what == "edit-sqlite") return EditSqliteChild(dir);
  if (what == "commits" && argc > 5) return CommitsChild(dir, argv[4], argv[5]);
  std::fprintf(stderr, "cardfile_bench: unknown child measurement\n");
  return 2;
}

// The best of R runs of a child that prints its seconds first; `rest` gets
// the other figures of the best run.
double BestChild(const Options& options, const std::string& what, std::istringstream* rest) {
  double best = -1;
  for (int i = 0; i < options.runs; ++i) {
    const std::string printed = RunChild(options, {what, options.dir});
    std::istringstream figures(printed);
    double t = 0;
    if (!(figures >> t)) {
      std::fprintf(stderr, "cardfile_bench: %s printed nothing\n", what.c_str());
      std::exit(1);
    }
    if (best < 0 || t < best) {
      best = t;
      rest->clear();
      rest->str(printed);
      *rest >> t;
    }
  }
  return best;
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
  std::error_code error;
  g_self = fs::read_symlink("/proc/self/exe", error).string();
  if (g_self.empty()) g_self = argv[0];
  if (argc >= 2 && std::string(argv[1]) == "--child") return RunChildMeasurement(argc, argv);

  Options options = ParseOptions(argc, argv);
  const bool own_dir = options.dir.empty();
  if (own_dir) {
    std::string pattern = (fs::temp_directory_path() / "rizo3-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    options.dir = pattern;
  }
  if (fs::create_directories(options.dir, error); error) {
    std::fprintf(stderr, "cardfile_bench: cannot make the folder %s: %s\n", options.dir.c_str(),
                 error.message().c_str());
    return 1;
  }
  const std::string csv = options.dir + "/CDLDATA.txt";
  WriteCards(csv, options.cards);
  const int cpu = LastCpu();
  std::printf("%d cards, %.1f MiB of export lines, pool %ld KiB, best of %d runs\n", options.cards,
              static_cast<double>(fs::file_size(csv)) / (1 << 20), PoolKiB(), options.runs);

  long peak_ours = 0, peak_sqlite = 0, peak_unsynced = 0, peak_one_core = 0, peak_sqlite_one_core = 0;
  const double import_ours = ImportOurs(options, csv, -1, &peak_ours);
  const double import_one_core = ImportOurs(options, csv, cpu, &peak_one_core);
  const double import_unsynced = ImportSqlite(options, csv, false, -1, &peak_unsynced);
  const double import_sqlite_one_core = ImportSqlite(options, csv, true, cpu, &peak_sqlite_one_core);
  // The durable peer last: its database is the one browsed, edited and saved to.
  const double import_sqlite = ImportSqlite(options, csv, true, -1, &peak_sqlite);

  std::istringstream rest;
  std::int64_t ours_count = 0, sqlite_count = 0;
  const double browse_ours = BestChild(options, "browse-ours", &rest);
  rest >> ours_count;
  const double browse_sqlite = BestChild(options, "browse-sqlite", &rest);
  rest >> sqlite_count;
  if (ours_count != options.cards || sqlite_count != options.cards) {
    std::fprintf(stderr, "cardfile_bench: browse lists of %lld and %lld cards, not %d\n",
                 static_cast<long long>(ours_count), static_cast<long long>(sqlite_count), options.cards);
    return 1;
  }

  double edit_second = 0, sqlite_edit_second = 0;
  long resident_before = 0, resident_first = 0, resident_second = 0;
  const double edit_first = BestChild(options, "edit-ours", &rest);
  rest >> edit_second >> resident_before >> resident_first >> resident_second;
  const double sqlite_edit_first = BestChild(options, "edit-sqlite", &rest);
  rest >> sqlite_edit_second;

  const OurSaves save_ours = SaveOurs(options);
  struct PeerSaves {
    double wal = 0, delete_extra = 0;
    std::string wal_syncs, delete_syncs;
  };
  PeerSaves save_sqlite[2];
  for (const SaveKind kind : {SaveKind::kChanged, SaveKind::kAdded}) {
    PeerSaves& peer = save_sqlite[kind == SaveKind::kAdded];
    peer.delete_extra = SaveSqlite(options, kDeleteExtra, kind);
    peer.wal = SaveSqlite(options, kWalFull, kind);
    peer.delete_syncs = SqliteSyncsPerCommit(options, "delete", kind);
    peer.wal_syncs = SqliteSyncsPerCommit(options, "wal", kind);
  }

  std::printf("import:          ours %.3f s, sqlite %.3f s synced, %.3f s unsynced\n", import_ours,
              import_sqlite, import_unsynced);
  std::printf("import one core: ours %.3f s, sqlite %.3f s synced (CPU %d)\n", import_one_core,
              import_sqlite_one_core, cpu);
  std::printf("browse:          ours %.4f s, sqlite %.4f s (a new process: open, list)\n", browse_ours,
              browse_sqlite);
  std::printf(
      "first edit:      ours %.3f ms, second %.3f ms, resident %.1f -> %.1f -> %.1f MiB;"
      " sqlite %.3f ms, second %.3f ms\n",
      edit_first * 1e3, edit_second * 1e3, resident_before / 1024.0, resident_first / 1024.0,
      resident_second / 1024.0, sqlite_edit_first * 1e3, sqlite_edit_second * 1e3);
  for (const SaveKind kind : {SaveKind::kChanged, SaveKind::kAdded}) {
    const SaveFigures& ours = kind == SaveKind::kAdded ? save_ours.added : save_ours.changed;
    const PeerSaves& peer = save_sqlite[kind == SaveKind::kAdded];
    std::printf(
        "%s ours %.3f ms (sync calls: %s), sqlite WAL/FULL %.3f ms (sync calls: %s),"
        " DELETE/EXTRA %.3f ms (sync calls: %s)\n",
        kind == SaveKind::kAdded ? "save added:     " : "save:           ", ours.seconds * 1e3,
        ours.syncs.c_str(), peer.wal * 1e3, peer.wal_syncs.c_str(), peer.delete_extra * 1e3,
        peer.delete_syncs.c_str());
  }
  std::printf("ratio import ours/sqlite = %.2f\n", import_ours / import_sqlite);
  std::printf("ratio import_unsynced ours/sqlite = %.2f\n", import_ours / import_unsynced);
  std::printf("ratio import_one_core ours/sqlite = %.2f\n", import_one_core / import_sqlite_one_core);
  std::printf("ratio browse ours/sqlite = %.2f\n", browse_ours / browse_sqlite);
  std::printf("ratio first_edit ours/sqlite = %.2f\n", edit_first / sqlite_edit_first);
  std::printf("ratio save_wal_full ours/sqlite = %.2f\n", save_ours.changed.seconds / save_sqlite[0].wal);
  std::printf("ratio save_delete_extra ours/sqlite = %.2f\n",
              save_ours.changed.seconds / save_sqlite[0].delete_extra);
  std::printf("ratio save_added_wal_full ours/sqlite = %.2f\n", save_ours.added.seconds / save_sqlite[1].wal);
  std::printf("ratio save_added_delete_extra ours/sqlite = %.2f\n",
              save_ours.added.seconds / save_sqlite[1].delete_extra);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf(
      "peak memory = %.1f MiB cardtool import (%.1f MiB on one core), sqlite3 %.1f MiB synced,"
      " %.1f MiB unsynced, %.1f MiB this process (save)\n",
      peak_ours / 1024.0, peak_one_core / 1024.0, peak_sqlite / 1024.0, peak_unsynced / 1024.0,
      self.ru_maxrss / 1024.0);
  if (own_dir) fs::remove_all(options.dir);
  return 0;
}
